// Imports to the destinations a Windows player can type: each lands where it names, or is
// refused before anything is created, with the path as typed in the message.
#include <gtest/gtest.h>

#include <string>

#include "disc/disc_image.h"
#include "import/import_fixture.h"
#include "import/messages.h"
#include "platform/path_queries.h"
#include "platform/paths.h"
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::filesystem::path(c.typed).string());
    EXPECT_EQ(import_failure(c.typed), std::string(c.refusal) + ": \"" + c.shown + "\"");
    EXPECT_TRUE(made().empty());
  }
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
                    verify_image_executable(image, test::demo_executable_identity());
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
