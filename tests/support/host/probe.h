// Test support: what the machine running the tests can show, and the run under enforced
// permissions that only some can give. Tests that need a behaviour only some systems (or wine)
// have ask here and skip, saying why.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zorit::test {

bool on_windows();

// True on Linux, whose openat2 proves a whole path free of links in one call.
bool on_linux();

// True when the Windows build runs under wine.
bool under_wine();

// True where host_command can run: on POSIX, and on the Windows build under wine (the Linux
// host). Windows itself has no such host.
bool host_commands_available();

// True when names in `folder` that differ only in letter case name different entries.
bool names_tell_case_apart(const std::filesystem::path& folder);

// True when a link opened as itself (O_NOFOLLOW on POSIX; FILE_FLAG_OPEN_REPARSE_POINT on
// Windows) gives a handle that shows the link. Wine ignores the flag and opens what the link
// leads to, so the tree's handle-based refusal of links cannot be shown there.
bool opened_links_show_as_links();

// Runs `body` on a thread for which file permissions are enforced even when the tests run
// as root (the thread drops the capabilities that override them), and rethrows what `body`
// throws. Returns false, without running `body`, where files carry no POSIX permissions.
bool run_with_permission_checks(const std::function<void()>& body);

// The digest that the system's own sha256sum reports for `file`, or nothing where there is
// no such tool.
std::optional<std::string> sha256sum_of(const std::filesystem::path& file);

// Whether paths print in UTF-8 into a file or pipe: always on POSIX, where they are bytes printed
// unchanged; on Windows only when the ANSI code page is UTF-8.
bool narrow_set_is_utf8();

enum class system_text {
  not_found,      // ENOENT; Windows error 2
  link_loop,      // ELOOP
  name_too_long,  // ENAMETOOLONG
  no_space,       // ENOSPC
  broken_pipe,    // EPIPE
};

// The system's text for an error as a file-system error prints it, where it is fixed and
// known: POSIX's strerror texts. Windows' texts depend on the display language and differ
// under wine, so there they are left open.
std::optional<std::string> known_system_text(system_text text);

}  // namespace zorit::test
