// A temporary workplace for import tests: a disc image, a destination beside a sentinel tree
// that every test proves untouched, and a helper that runs the import and returns its failure.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "import/destination.h"
#include "import/import_disc.h"
#include "import/messages.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "support/disc/demo_disc.h"
#include "support/host/files.h"
#include "support/host/links.h"
#include "support/host/temp_dir.h"
#include "support/host/tree_snapshot.h"
#include "support/outcomes/outcome.h"

namespace zorit::test {

class import_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    write_image(demo_disc_builder());
    std::filesystem::create_directories(sentinel / "inner");
    write_file(sentinel / "keep.txt", "keep");
    write_file(sentinel / "inner/deep.bin", "deep");
    links_work = make_folder_link(sentinel / "inner", sentinel / "link_to_inner");
    sentinel_before = snapshot(sentinel);
  }

  void TearDown() override { EXPECT_EQ(snapshot(sentinel), sentinel_before); }

  void write_image(const image_builder& builder) const { builder.build().write(image); }

  // The message of the import's failure, or "" when it completed.
  std::string import_failure(const std::filesystem::path& to, const import_progress& progress = {},
                             const import_hooks& hooks = {}) const {
    return outcome_of([&] { import_disc(image, to, progress, demo_executable_identity(), hooks); },
                      "");
  }

  // The failure of an import that left entries no import makes in `folder`, with the folder.
  static std::string foreign_left_in(const std::filesystem::path& folder) {
    return std::string(import_messages::foreign_entries) + ": \"" + platform::narrow_path(folder) +
           "\"";
  }

  // The paths of the entries below `folder`, relative to it, with '/' between components.
  static std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> entries;
    for (const auto& [path, kind] : snapshot(folder)) {
      entries.push_back(path);
    }
    return entries;
  }

  // The system's text for a missing file (ENOENT, ERROR_FILE_NOT_FOUND: both 2), as
  // file-system errors show it. Linux says "No such file or directory"; Windows and wine word
  // it differently.
  static std::string no_such_file() {
    return platform::system_error_text({2, std::system_category()});
  }

  temp_dir temp;
  std::filesystem::path image = temp / "disc.iso";
  std::filesystem::path sentinel = temp / "sentinel";
  std::filesystem::path destination = temp / "out";
  // Where the import fills the destination until it is complete.
  std::filesystem::path unfinished = unfinished_import_path(destination);
  std::map<std::string, std::string> sentinel_before;
  bool links_work = false;
};

}  // namespace zorit::test
