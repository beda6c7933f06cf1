// Imports to the destinations a Windows player can type: each lands where it names, or is
// refused before anything is created, with the path as typed in the message.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "import/import_fixture.h"
#include "import/messages.h"
#include "platform/path_queries.h"
#include "platform/paths.h"
#include "support/seams/reported_tags.h"
#include "verify/executable_check.h"

namespace zorit {
namespace {

using test::import_fixture;

class import_paths_windows : public import_fixture {
 protected:
  void SetUp() override {
    import_fixture::SetUp();
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    std::error_code error;
    here = platform::absolute_path(temp.path(), error).native();
    ASSERT_FALSE(error) << error.message();
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd);
    import_fixture::TearDown();
  }

  // Everything in the temporary folder but the sentinel and the image.
  std::map<std::string, std::string> made() const {
    auto entries = test::snapshot(temp.path());
    std::erase_if(entries, [](const auto& entry) {
      return entry.first == "disc.iso" || entry.first.rfind("sentinel", 0) == 0;
    });
    return entries;
  }

  std::filesystem::path old_cwd;
  std::wstring here;
};

TEST_F(import_paths_windows, names_windows_would_misread_are_refused_before_anything_is_made) {
  const std::string shown_here = std::filesystem::path(here).string();
  const struct {
    std::wstring typed;
    const char* refusal;
    std::string shown;  // the path as the message quotes it
  } cases[] = {
      {L"CON", import_messages::reserved_name, "CON"},
      {L"NUL", import_messages::reserved_name, "NUL"},
      {L"new\\com1.txt\\out", import_messages::reserved_name, "new\\com1.txt\\out"},
      {L"\\\\.\\" + here + L"\\devprefix", import_messages::device_path,
       "\\\\.\\" + shown_here + "\\devprefix"},
      {L"a.", import_messages::trailing_dot_or_space, "a."},
      {L"b ", import_messages::trailing_dot_or_space, "b "},
      {L"\\\\?\\" + here + L"\\c.", import_messages::trailing_dot_or_space,
       "\\\\?\\" + shown_here + "\\c."},
      // A colon would name a data stream; the others Windows refuses in every name.
      {here + L"\\out\\a:b", import_messages::forbidden_character, shown_here + "\\out\\a:b"},
      {L"a<b", import_messages::forbidden_character, "a<b"},
      {L"a>b", import_messages::forbidden_character, "a>b"},
      {L"x\\\"y\"", import_messages::forbidden_character, "x\\\"y\""},
      {L"pipe|d\\out", import_messages::forbidden_character, "pipe|d\\out"},
      {L"what?", import_messages::forbidden_character, "what?"},
      {L"all*", import_messages::forbidden_character, "all*"},
      {L"tab\there", import_messages::forbidden_character, "tab\there"},
      {L"\\\\?\\" + here + L"\\q?", import_messages::forbidden_character,
       "\\\\?\\" + shown_here + "\\q?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::filesystem::path(c.typed).string());
    EXPECT_EQ(import_failure(c.typed), std::string(c.refusal) + ": \"" + c.shown + "\"");
    EXPECT_TRUE(made().empty());
  }
}

// Windows keeps cloud-synced folders, deduplicated and compressed ones and links alike as
// reparse points; only their tag tells them apart. Real ones cannot be made here (wine makes
// none), so the seam reports a chosen tag for a folder, as Windows would: a cloud-files
// placeholder's only while the examining thread asks to see placeholders.
TEST_F(import_paths_windows, a_folder_is_judged_by_its_reparse_tag) {
  const struct {
    std::uint32_t tag;
    const char* refusal;  // nullptr: the import lands
  } cases[] = {
      {0x9000001A, import_messages::cloud_folder_refused},  // IO_REPARSE_TAG_CLOUD
      {0x9000701A, import_messages::cloud_folder_refused},  // _CLOUD_7 (OneDrive)
      {0x9000F01A, import_messages::cloud_folder_refused},  // _CLOUD_F
      {0x80000021, import_messages::cloud_folder_refused},  // OneDrive's own tag
      {0x80000015, import_messages::cloud_folder_refused},  // Windows 8.1 placeholder
      {0x8000001E, import_messages::cloud_folder_refused},  // Azure File Sync, tiered file
      {0x90000027, import_messages::cloud_folder_refused},  // Azure File Sync, tiered folder
      {0xA000000C, import_messages::links_refused},         // symbolic link
      {0xA0000003, import_messages::links_refused},         // junction, mount point
      {0xA0001027, import_messages::links_refused},         // another name surrogate
      {0x00000000, import_messages::links_refused},         // a tag that cannot be read
      {0x80000013, nullptr},                                // deduplication
      {0x80000017, nullptr},                                // compressed (WOF)
      {0x9000001C, nullptr},                                // projected file system
      {0x90001018, nullptr},                                // container layer (WCI)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const test::temp_dir place;
    std::filesystem::create_directory(place / "tagged");
    test::reported_tags seam(L"\\tagged", c.tag);
    const std::string failure = import_failure(place / "tagged/game");
    if (c.refusal != nullptr) {
      EXPECT_EQ(failure, c.refusal);
      EXPECT_TRUE(std::filesystem::is_empty(place / "tagged"));  // nothing was created
    } else {
      EXPECT_EQ(failure, "");
      EXPECT_TRUE(std::filesystem::is_regular_file(place / "tagged/game/default.xex"));
    }
    // Every examination saw placeholders, and gave the thread's mode back.
    EXPECT_EQ(seam.asked_unexposed(), 0);
    EXPECT_EQ(seam.exposed_on_this_thread(), 0);
  }
}

// A folder inside the destination that reports a cloud tag when a file is to be made in it stops
// the import (the check before each file); the clean-up then removes the destination, which
// holds no real reparse point here.
TEST_F(import_paths_windows, a_synced_folder_found_inside_stops_the_import) {
  test::reported_tags seam(L"\\out.zorit_import-unfinished\\data",
                           0x9000701A);  // IO_REPARSE_TAG_CLOUD_7
  const std::string failure = import_failure(destination);
  EXPECT_EQ(failure, import_messages::cloud_folder_refused);
  EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(import_paths_windows, each_typed_form_lands_where_it_names) {
  const std::wstring tail = here.substr(2);  // the folder without its drive
  const std::wstring level(100, L'd');
  const std::wstring deep = level + L"\\" + level + L"\\" + level;  // past MAX_PATH
  const struct {
    std::wstring typed;
    std::wstring lands;
  } cases[] = {
      {L"\\\\?\\" + here + L"\\extended", here + L"\\extended"},
      {here.substr(0, 2) + L"relative", here + L"\\relative"},
      {tail + L"\\rooted", here + L"\\rooted"},
      {L"sub/../trailing\\", here + L"\\trailing"},
      {here + L"\\" + deep + L"\\long", here + L"\\" + deep + L"\\long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::filesystem::path(c.typed).string());
    ASSERT_EQ(import_failure(c.typed), "");
    // Read back through the extended-length form, which no length limit stops.
    const std::filesystem::path landed = L"\\\\?\\" + c.lands;
    EXPECT_TRUE(std::filesystem::is_regular_file(landed / "default.xex"));
    EXPECT_TRUE(std::filesystem::is_directory(landed / "data"));
  }
}

TEST_F(import_paths_windows, an_unreachable_share_is_refused_and_nothing_is_written_elsewhere) {
  const std::string failure = import_failure(L"\\\\zorit-no-such-server\\share\\out");
  EXPECT_NE(failure, "");
  EXPECT_EQ(failure.find(": \"\\\\zorit-no-such-server\\share"), failure.find(": \""));
  EXPECT_TRUE(made().empty());
  const std::wstring drive_root = here.substr(0, 3);
  EXPECT_FALSE(std::filesystem::exists(drive_root + L"zorit-no-such-server"));
}

// Windows took "con.iso" for the console before Windows 11; the tool opens the file of that name.
TEST_F(import_paths_windows, an_image_named_like_a_device_is_that_file) {
  const std::wstring file = L"\\\\?\\" + here + L"\\con.iso";
  test::demo_disc_builder().build().write(file);
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  for (const std::wstring& typed : {std::wstring(L"con.iso"), here + L"\\con.iso"}) {
    SCOPED_TRACE(std::filesystem::path(typed).string());
    std::error_code error;
    EXPECT_EQ(platform::status(typed, error), platform::entry_kind::regular);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(test::outcome_of(
                  [&] {
                    const disc_image image(typed);
                    verify_image_executable(image, list_files(image),
                                            test::demo_executable_identity());
                  },
                  "verified"),
              "verified");
  }
  EXPECT_EQ(
      test::outcome_of(
          [&] { import_disc(L"con.iso", L"from_con", {}, test::demo_executable_identity()); }, ""),
      "");
  EXPECT_TRUE(std::filesystem::is_regular_file(temp / "from_con/default.xex"));
}

}  // namespace
}  // namespace zorit
