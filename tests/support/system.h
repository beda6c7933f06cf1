// Test support: what the system under the tests can show, asked at run time, so that tests
// need no compile-time platform switches.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zorit::test {

bool on_windows();

// True when the Windows build runs under wine.
bool under_wine();

// Whether symbolic links can be made in `folder`. Wine's CreateSymbolicLinkW reports success
// without making anything, so this makes one and looks at the result.
bool can_create_symlinks(const std::filesystem::path& folder);

// Whether paths print in UTF-8: always on POSIX, where they are bytes printed unchanged; on
// Windows only when the ANSI code page is UTF-8.
bool narrow_set_is_utf8();

enum class system_text {
  not_found,      // ENOENT; Windows error 2
  link_loop,      // ELOOP
  name_too_long,  // ENAMETOOLONG
};

// The system's text for an error as a file-system error prints it, where it is fixed and
// known: POSIX's strerror texts. Windows' texts depend on the display language and differ
// under wine, so there they are left open.
std::optional<std::string> known_system_text(system_text text);

}  // namespace zorit::test
