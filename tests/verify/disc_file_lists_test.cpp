// The accepted disc's file lists through all three commands that prove them: the path check of
// an image's inspect, the digest proof of the import (and its clean-up), and the game folder's
// inspect. One table of disc changes runs through each, against lists made here from the demo
// disc, so that the build's own lists play no part.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "import/import_disc.h"
#include "import/messages.h"
#include "support/disc/demo_disc.h"
#include "support/disc/god_writer.h"
#include "support/disc/image_builder.h"
#include "support/host/links.h"
#include "support/host/temp_dir.h"
#include "support/outcomes/outcome.h"
#include "verify/disc_file_lists.h"
#include "verify/folder_files.h"
#include "verify/messages.h"
#include "verify/sha256.h"

namespace zorit {
namespace {

using test::bytes;
using disc_tree = std::map<std::string, bytes>;  // '/'-separated path -> content

disc_tree demo_tree() {
  disc_tree tree;
  for (auto& [path, content] : test::demo_disc_files()) {
    tree.emplace(path, std::move(content));
  }
  return tree;
}

// A file list held with its text: what a maintainer would make of `tree` with sha256sum.
class owned_list {
 public:
  explicit owned_list(const disc_tree& tree) {
    for (const auto& [path, content] : tree) {
      texts_.push_back({path, sha256_hex(content)});
    }
    for (const auto& [path, digest] : texts_) {
      files_.push_back({path, digest});
    }
  }
  disc_file_list list() const { return {"test.sha256", files_}; }

 private:
  std::vector<std::pair<std::string, std::string>> texts_;
  std::vector<listed_file> files_;
};

std::string message(const char* sentence, const std::string& path) {
  return std::string(sentence) + ": \"" + std::filesystem::path(path).make_preferred().string() +
         "\"";
}

struct disc_change {
  const char* name;
  std::function<void(disc_tree&)> change;
  // Besides the demo disc's own list, a list of the disc as changed by this, placed first.
  std::function<void(disc_tree&)> other_list;
  // What each command ends with: "" when it passes, else the path its message names.
  std::string inspect;
  std::string import;
  std::string folder;
};

void PrintTo(const disc_change& change, std::ostream* out) {
  *out << change.name;
}

const std::vector<disc_change>& changes() {
  static const std::vector<disc_change> table = {
      {"unchanged", [](disc_tree&) {}, nullptr, "", "", ""},
      // Only the digests show a changed byte, so the image's inspect, which reads no data
      // beyond the executable, passes it.
      {"one byte of a data file", [](disc_tree& t) { t["data/level2.pak"][69999] ^= 1; }, nullptr,
       "", "data/level2.pak", "data/level2.pak"},
      // The last file the import copies: the proof at the very end still fails it.
      {"one byte of the last file", [](disc_tree& t) { t["readme.txt"][0] ^= 0x20; }, nullptr, "",
       "readme.txt", "readme.txt"},
      {"an empty file that is not", [](disc_tree& t) { t["data/sound/empty.bin"] = {0}; }, nullptr,
       "", "data/sound/empty.bin", "data/sound/empty.bin"},
      // Extra files in a game folder are the player's (settings, saves).
      {"a file added",
       [](disc_tree& t) {
         t["data/extra.bin"] = {1, 2, 3};
       },
       nullptr, "data/extra.bin", "data/extra.bin", ""},
      {"a file missing", [](disc_tree& t) { t.erase("media/intro.bik"); }, nullptr,
       "media/intro.bik", "media/intro.bik", "media/intro.bik"},
      // The first difference in path order: the name the disc lacks sorts first.
      {"a file renamed",
       [](disc_tree& t) {
         t["readme2.txt"] = t["readme.txt"];
         t.erase("readme.txt");
       },
       nullptr, "readme.txt", "readme.txt", "readme.txt"},
      // Path order, not byte order: "data/zzz.bin" sorts before "data-old.bin".
      {"the first difference in path order",
       [](disc_tree& t) {
         t["data-old.bin"] = {1};
         t["data/zzz.bin"] = {2};
       },
       nullptr, "data/zzz.bin", "data/zzz.bin", ""},
      // Two releases: the disc matches the second list, not the first.
      {"one list of two matching", [](disc_tree&) {},
       [](disc_tree& t) {
         t["data/level2.pak"][0] ^= 1;
         t["patch.bin"] = {7};
       },
       "", "", ""},
      // Two releases with the same paths, differing in content: the second matches.
      {"two lists of the same paths, the second matching", [](disc_tree&) {},
       [](disc_tree& t) { t["data/level2.pak"][0] ^= 1; }, "", "", ""},
      // Each list holds the disc's bytes of one file but not of the other: no one list matches
      // every file, so the second of the two files is the one refused.
      {"each list matching a different file", [](disc_tree& t) { t["data/level2.pak"][7] ^= 1; },
       [](disc_tree& t) { t["data/level1.pak"][7] ^= 1; }, "", "data/level2.pak",
       "data/level2.pak"},
      // Neither list matches: the message names a difference from the list that differs least
      // (the demo disc's, one file; the other differs in three).
      {"the list that differs least is named", [](disc_tree& t) { t["data/more.bin"] = {1}; },
       [](disc_tree& t) {
         t.erase("readme.txt");
         t.erase("default.xex");
       },
       "data/more.bin", "data/more.bin", ""},
  };
  return table;
}

class disc_file_lists_test : public ::testing::TestWithParam<disc_change> {
 protected:
  void SetUp() override {
    const disc_change& change = GetParam();
    disc_tree disc = demo_tree();
    change.change(disc);
    if (change.other_list) {
      disc_tree other = demo_tree();
      change.other_list(other);
      lists_.emplace_back(other);
    }
    lists_.emplace_back(demo_tree());
    for (const owned_list& list : lists_) {
      views_.push_back(list.list());
    }
    test::image_builder builder;
    for (const auto& [path, content] : disc) {
      builder.file(path, content);
      const std::filesystem::path file = folder_ / std::filesystem::path(path).make_preferred();
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(content.data()),
                 static_cast<std::streamsize>(content.size()));
    }
    built_.emplace(builder.build());
    built_->write(image_);
  }

  // Imports `source` with the lists and checks the outcome against the table.
  void expect_import(const std::filesystem::path& source) const;

  static std::string expected(const char* sentence, const std::string& path) {
    return path.empty() ? "passed" : message(sentence, path);
  }

  test::temp_dir dir_;
  std::filesystem::path image_ = dir_ / "disc.iso";
  std::filesystem::path folder_ = dir_ / "game";
  std::filesystem::path destination_ = dir_ / "imported";
  std::optional<test::built_image> built_;
  std::vector<owned_list> lists_;
  std::vector<disc_file_list> views_;
};

TEST_P(disc_file_lists_test, inspect_of_the_image_matches_the_paths) {
  const disc_image image(image_);
  EXPECT_EQ(test::outcome_of([&] { listed_digests(list_files(image), views_); }, "passed"),
            expected(verify_messages::disc_files_differ, GetParam().inspect));
}

TEST_P(disc_file_lists_test, import_proves_every_file_and_removes_a_failed_copy) {
  expect_import(image_);
}

// A Games on Demand container passes its bytes through the same proof.
TEST_P(disc_file_lists_test, import_from_a_container_proves_every_file_the_same_way) {
  const std::filesystem::path header = dir_ / "4D5307E6" / "00007000" / "0123ABCD";
  std::filesystem::create_directories(header.parent_path());
  test::write_god_container(*built_, header);
  expect_import(header);
}

void disc_file_lists_test::expect_import(const std::filesystem::path& source) const {
  std::vector<std::filesystem::path> started;
  import_hooks hooks;
  hooks.file_started = [&](const std::filesystem::path& path) { started.push_back(path); };
  const std::string outcome = test::outcome_of(
      [&] {
        import_disc(source, destination_, {}, test::demo_executable_identity(), hooks, views_);
      },
      "passed");
  const std::string& bad = GetParam().import;
  if (bad == GetParam().inspect) {
    // Refused by the path check: nothing was created, nothing copied.
    EXPECT_EQ(outcome, expected(verify_messages::disc_files_differ, bad));
    if (!bad.empty()) {
      EXPECT_TRUE(started.empty());
    }
  } else {
    EXPECT_EQ(outcome, expected(import_messages::imported_file_differs, bad));
  }
  EXPECT_EQ(std::filesystem::exists(destination_), bad.empty());
}

// The files are read side by side, yet the file named is the one the lists meet first,
// whichever is read first; with no thread beside it, the caller reads every file itself.
TEST_P(disc_file_lists_test, inspect_of_the_game_folder_proves_every_listed_file) {
  for (const std::size_t readers : {0, 1, 3}) {
    SCOPED_TRACE("readers: " + std::to_string(readers));
    EXPECT_EQ(
        test::outcome_of([&] { verify_folder_files(folder_, views_, {}, readers); }, "passed"),
        expected(verify_messages::game_file_differs, GetParam().folder));
  }
}

INSTANTIATE_TEST_SUITE_P(changes, disc_file_lists_test, ::testing::ValuesIn(changes()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// Files read side by side report their progress one call at a time: each file is started
// once, and the bytes add up to every listed file's size, the last call reporting all of them.
TEST(disc_file_lists, a_folder_read_side_by_side_reports_every_file_and_byte_once) {
  test::temp_dir dir;
  test::write_demo_game(dir / "game");
  const disc_tree tree = demo_tree();
  const owned_list list(tree);
  const std::vector<disc_file_list> lists = {list.list()};
  std::uint64_t size = 0;
  for (const auto& [path, content] : tree) {
    size += content.size();
  }
  for (const std::size_t readers : {0, 1, 3}) {
    SCOPED_TRACE("readers: " + std::to_string(readers));
    std::map<std::filesystem::path, int> started;
    std::uint64_t last_done = 0;
    bool rising = true;
    bool one_at_a_time = true;
    std::atomic<int> inside{0};
    folder_progress progress;
    progress.file_started = [&](const std::filesystem::path& relative) {
      one_at_a_time = one_at_a_time && inside.fetch_add(1) == 0;
      ++started[relative];
      inside.fetch_sub(1);
    };
    progress.progress = [&](std::uint64_t done, std::uint64_t total) {
      one_at_a_time = one_at_a_time && inside.fetch_add(1) == 0;
      rising = rising && done >= last_done && total == size;
      last_done = done;
      inside.fetch_sub(1);
    };
    EXPECT_EQ(test::outcome_of([&] { verify_folder_files(dir / "game", lists, progress, readers); },
                               "passed"),
              "passed");
    EXPECT_EQ(started.size(), tree.size());
    for (const auto& [path, count] : started) {
      EXPECT_EQ(count, 1) << path;
    }
    EXPECT_TRUE(rising);
    EXPECT_TRUE(one_at_a_time);
    EXPECT_EQ(last_done, size);
  }
}

// Without lists nothing beyond the executable is proven: a changed data file imports.
TEST(disc_file_lists, without_lists_only_the_executable_is_proven) {
  test::temp_dir dir;
  disc_tree disc = demo_tree();
  disc["data/level2.pak"][5] ^= 1;
  disc["extra.bin"] = {1};
  test::image_builder builder;
  for (const auto& [path, content] : disc) {
    builder.file(path, content);
  }
  builder.build().write(dir / "disc.iso");
  EXPECT_EQ(
      test::outcome_of(
          [&] { import_disc(dir / "disc.iso", dir / "out", {}, test::demo_executable_identity()); },
          "passed"),
      "passed");
  EXPECT_EQ(test::outcome_of([&] { verify_folder_files(dir / "out", {}); }, "passed"), "passed");
}

// A listed file is read only as a regular file reached without a link: a link to the right
// bytes, or a folder where the file should be, is no match.
TEST(disc_file_lists, a_game_file_behind_a_link_or_of_another_kind_does_not_match) {
  test::temp_dir dir;
  const owned_list list(demo_tree());
  const std::vector<disc_file_list> lists = {list.list()};
  const auto outcome = [&](const std::filesystem::path& game) {
    return test::outcome_of([&] { verify_folder_files(game, lists); }, "passed");
  };
  const std::string refused = message(verify_messages::game_file_differs, "media/intro.bik");
  // The right bytes, which the links below lead to.
  const std::filesystem::path source = dir / "source";
  test::write_demo_game(source);
  ASSERT_EQ(outcome(source), "passed");

  const std::filesystem::path folder_there = dir / "folder";
  test::write_demo_game(folder_there);
  std::filesystem::remove(folder_there / "media" / "intro.bik");
  std::filesystem::create_directory(folder_there / "media" / "intro.bik");
  EXPECT_EQ(outcome(folder_there), refused);

  const std::filesystem::path file_link = dir / "file-link";
  test::write_demo_game(file_link);
  std::filesystem::remove(file_link / "media" / "intro.bik");
  if (test::make_symbolic_link(source / "media" / "intro.bik", file_link / "media" / "intro.bik") &&
      test::shows_as_link(file_link / "media" / "intro.bik")) {
    EXPECT_EQ(outcome(file_link), refused);
  }

  const std::filesystem::path folder_link = dir / "folder-link";
  test::write_demo_game(folder_link);
  std::filesystem::remove_all(folder_link / "media");
  if (test::make_symbolic_link(source / "media", folder_link / "media") &&
      test::shows_as_link(folder_link / "media")) {
    EXPECT_EQ(outcome(folder_link), refused);
  }
}

// The paths of a disc in the lists' form and back, and the order both sides are compared in.
TEST(disc_file_lists, listed_paths_keep_case_and_sort_a_separator_first) {
  const std::filesystem::path disc_path = std::filesystem::path("Data") / "Sound" / "A b.BIN";
  EXPECT_EQ(listed_path(disc_path), "Data/Sound/A b.BIN");
  EXPECT_EQ(disc_path_of("Data/Sound/A b.BIN"), disc_path);
  EXPECT_TRUE(listed_path_less("a/x.bin", "a-old.bin"));
  EXPECT_TRUE(listed_path_less("a/x.bin", "a.bin"));
  EXPECT_TRUE(listed_path_less("B.bin", "a.bin"));
  EXPECT_TRUE(listed_path_less("a", "a/b"));
  EXPECT_FALSE(listed_path_less("a.bin", "a/x.bin"));
}

}  // namespace
}  // namespace zorit
