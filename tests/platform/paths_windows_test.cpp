// The Windows path forms a player can type, and what each becomes: its absolute form as
// messages show it, the extended-length form every Win32 call receives, and its split at the
// root, which the destination check, the creation and the removal all walk.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system_path_windows.h"
#include "support/host/temp_dir.h"

namespace zorit::platform {
namespace {

// Makes `folder` the current folder for one test and restores the old one after it.
class current_folder {
 public:
  // The member initializer saves the current folder before the body changes it, so old_ holds the
  // folder to go back to. If the change throws, the destructor does not run, and nothing needs
  // restoring.
  explicit current_folder(const std::filesystem::path& folder)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~current_folder() { std::filesystem::current_path(old_); }
  // A copy would restore the old folder a second time, and at a moment the test did not choose.
  current_folder(const current_folder&) = delete;
  current_folder& operator=(const current_folder&) = delete;

 private:
  std::filesystem::path old_;
};

// The absolute form of `path`, which must be formed.
std::wstring absolute_of(const std::filesystem::path& path) {
  std::error_code error;
  // The text is copied out of the temporary path that absolute_path returns, since native() only
  // refers into it.
  std::wstring absolute = absolute_path(path, error).native();
  // An ASSERT cannot stand in a function that returns a value, so a failure is recorded and the
  // caller goes on with whatever was formed.
  EXPECT_FALSE(error) << error.message();
  return absolute;
}

// The members depend on their order. temp must exist before here is formed from it, here before
// drive and cwd. Destruction runs the other way: cwd leaves the temporary folder before temp goes,
// which matters because Windows does not remove a folder that is a process's current one.
class windows_paths : public ::testing::Test {
 protected:
  test::temp_dir temp;
  // The temporary folder spelled as GetFullPathNameW spells it, and its drive ("C:").
  std::wstring here = absolute_of(temp.path());
  // The first two characters are a drive only while the temporary folder lies on a lettered drive,
  // as in "C:\Temp"; the drive-relative and rooted cases rely on that.
  std::wstring drive = here.substr(0, 2);
  current_folder cwd{here};
};

// Expected values are built from here and drive because the fixture has made the temporary folder
// current: "disc.iso" gains the whole of here, "\rooted" only the drive.
TEST_F(windows_paths, every_typed_form_has_the_absolute_form_it_names) {
  // Longer than the classic limit of 260 characters for a path, so it shows that the absolute form
  // is not cut. Only text is compared; no such file is made.
  const std::wstring long_name(300, L'n');
  const struct {
    std::wstring typed;
    std::wstring absolute;
  } cases[] = {
      {L"disc.iso", here + L"\\disc.iso"},
      {L"sub/../out/", here + L"\\out"},  // folded, trailing separator dropped
      {L".\\out\\\\", here + L"\\out"},
      {drive + L"rel", here + L"\\rel"},   // drive-relative: the drive's current folder
      {L"\\rooted", drive + L"\\rooted"},  // rooted: the current drive
      {drive + L"\\a\\b\\..\\c", drive + L"\\a\\c"},
      {drive + L"\\", drive + L"\\"},
      {L"\\\\server\\share\\out\\", L"\\\\server\\share\\out"},
      {L"//server/share/out", L"\\\\server\\share\\out"},
      {L"\\\\?\\C:\\t\\x\\", L"\\\\?\\C:\\t\\x"},  // extended-length: kept as typed
      {L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {L"con.iso", here + L"\\con.iso"},  // the file, not the console device
      {L"CON", L"\\\\.\\CON"},            // a bare device name stays the device
      {drive + L"\\x\\nul.txt", drive + L"\\x\\nul.txt"},
      {drive + L"con.iso", here + L"\\con.iso"},
      {L"a.", here + L"\\a"},  // what Win32 itself makes of it
      {here + L"\\" + long_name, here + L"\\" + long_name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::filesystem::path(c.typed).string());
    EXPECT_EQ(absolute_of(c.typed), c.absolute);
  }
  // An empty path has no absolute form: the result is empty and the error is set. absolute_of
  // expects success, so absolute_path is called directly.
  std::error_code error;
  EXPECT_EQ(absolute_path(L"", error), std::filesystem::path());
  EXPECT_TRUE(error);
}

// Windows does not fold a path behind the extended-length prefix, so slashes, dots and trailing
// separators must be settled before it is added: "C:/a/./b/" becomes "C:\a\b" first. A share's two
// leading backslashes give way to "UNC\" after the prefix.
TEST_F(windows_paths, win32_calls_receive_the_extended_length_form) {
  const struct {
    std::wstring path;
    std::wstring system;
  } cases[] = {
      {L"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
      {L"C:/a/./b/", L"\\\\?\\C:\\a\\b"},
      {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {L"\\\\?\\C:\\x.", L"\\\\?\\C:\\x."},  // already literal
      {L"\\\\.\\C:\\x", L"\\\\.\\C:\\x"},    // the system judges device paths itself
      {L"con.iso", L"\\\\?\\" + here + L"\\con.iso"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::filesystem::path(c.path).string());
    EXPECT_EQ(system_path(c.path), c.system);
  }
  // Joining adds a separator only where the parent does not end in one. The name is taken
  // literally, so a trailing dot or a device name survives.
  EXPECT_EQ(child_path(L"\\\\?\\C:\\", L"x."), L"\\\\?\\C:\\x.");
  EXPECT_EQ(child_path(L"\\\\?\\C:\\a", L"con"), L"\\\\?\\C:\\a\\con");
}

// The root keeps its closing separator when names follow it, while a bare share keeps none, as
// typed.
TEST_F(windows_paths, absolute_paths_split_at_their_root) {
  const struct {
    std::wstring path;
    std::wstring root;
    std::vector<std::wstring> names;
  } cases[] = {
      {L"C:\\", L"C:\\", {}},
      {L"C:\\a\\b", L"C:\\", {L"a", L"b"}},
      {L"\\\\server\\share", L"\\\\server\\share", {}},
      {L"\\\\server\\share\\a", L"\\\\server\\share\\", {L"a"}},
      {L"\\\\?\\C:\\a", L"\\\\?\\C:\\", {L"a"}},
      {L"\\\\?\\UNC\\s\\sh\\a\\b", L"\\\\?\\UNC\\s\\sh\\", {L"a", L"b"}},
      {L"\\\\?\\Volume{1}\\a", L"\\\\?\\Volume{1}\\", {L"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::filesystem::path(c.path).string());
    const rooted_path split = split_absolute(c.path);
    // Native text is compared because path equality treats both kinds of separator as the same.
    EXPECT_EQ(split.root.native(), c.root);
    std::vector<std::wstring> names;
    for (const auto& name : split.names) {
      names.push_back(name.native());
    }
    EXPECT_EQ(names, c.names);
    // Taking every name must rebuild the input exactly; with no names, that is the root alone.
    EXPECT_EQ(split.leading(split.names.size()).native(), c.path);
  }
  // One name of two: the root already ends in a separator, and none is left after "a".
  EXPECT_EQ(split_absolute(L"\\\\server\\share\\a\\b").leading(1).native(),
            L"\\\\server\\share\\a");
}

// The typed text has to be judged, not its absolute form: absolute_path turns "a." into "a", which
// would hide the trailing dot. A forbidden character anywhere wins over a reserved name before it,
// as "CON\a:b" shows. Reserved names match in any letter case and with an extension, but only as
// whole names, so "console" and "com10" pass.
TEST_F(windows_paths, destinations_windows_would_misread_are_classified) {
  const struct {
    std::wstring typed;
    destination_form form;
  } cases[] = {
      {L"out", destination_form::usable},
      {L"C:\\games\\out", destination_form::usable},
      {L"\\\\server\\share\\out", destination_form::usable},
      {L"\\\\?\\C:\\games\\out", destination_form::usable},
      {L"\\\\?\\UNC\\server\\share\\out", destination_form::usable},
      {L"..\\out", destination_form::usable},
      {L"console", destination_form::usable},
      {L"com10", destination_form::usable},
      {L"C:out", destination_form::usable},  // the drive's colon is no name's
      {L"del\x7f", destination_form::usable},
      // Letters whose low bytes are ':', '\\' and NUL.
      {L"\u013a\u015c\u0100", destination_form::usable},
      {L"C:\\out\\a:b", destination_form::forbidden_character},
      {L"out:stream", destination_form::forbidden_character},
      {L"\\\\?\\C:\\games\\a?b", destination_form::forbidden_character},
      {L"a<b", destination_form::forbidden_character},
      {L"a>b\\out", destination_form::forbidden_character},
      {L"\"quoted\"", destination_form::forbidden_character},
      {L"a|b", destination_form::forbidden_character},
      {L"star*", destination_form::forbidden_character},
      {L"bell\x07", destination_form::forbidden_character},
      {L"new\nline", destination_form::forbidden_character},
      {L"\\\\server\\share\\a*b", destination_form::forbidden_character},
      {L"CON\\a:b", destination_form::forbidden_character},  // the first refusal found
      {L"\\\\.\\C:\\out", destination_form::device_path},
      {L"//./C:/out", destination_form::device_path},
      {L"//?/C:/out", destination_form::device_path},
      {L"\\\\?\\Volume{1}\\out", destination_form::device_path},
      {L"\\\\?\\GLOBALROOT\\Device\\x", destination_form::device_path},
      {L"\\??\\C:\\out", destination_form::device_path},
      {L"CON", destination_form::reserved_name},
      {L"nul", destination_form::reserved_name},
      {L"Aux.txt", destination_form::reserved_name},
      {L"C:\\games\\prn\\out", destination_form::reserved_name},
      {L"COM1", destination_form::reserved_name},
      {L"lpt9.iso", destination_form::reserved_name},
      {L"com\u00b9", destination_form::reserved_name},
      {L"CON .txt", destination_form::reserved_name},
      {L"conout$", destination_form::reserved_name},
      {L"a.", destination_form::trailing_dot_or_space},
      {L"a ", destination_form::trailing_dot_or_space},
      {L"a.\\out", destination_form::trailing_dot_or_space},
      {L"\\\\?\\C:\\games\\out.", destination_form::trailing_dot_or_space},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::filesystem::path(c.typed).string());
    EXPECT_EQ(classify_destination(c.typed), c.form);
  }
}

TEST_F(windows_paths, resolved_paths_keep_the_missing_tail) {
  // Only "real" exists, so in the first query the missing tail starts at "new".
  std::filesystem::create_directories(temp / "real");
  std::error_code error;
  EXPECT_EQ(resolved_path(here + L"\\real\\new\\deeper", error).native(),
            here + L"\\real\\new\\deeper");
  // A missing tail is no error, so a destination not yet created can be resolved.
  EXPECT_FALSE(error);
  // This folder exists in full; the prefix must come back as it was given.
  const std::wstring extended = L"\\\\?\\" + here + L"\\real";
  EXPECT_EQ(resolved_path(extended, error).native(), extended);
  EXPECT_FALSE(error);
}

}  // namespace
}  // namespace zorit::platform
