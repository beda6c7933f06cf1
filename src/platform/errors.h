// How the platform layer reports failures: every fallible call sets a std::error_code (cleared
// on success), with the system's own code or one of the layer's own conditions below, and
// raises nothing. The callers raise the tool's file-system error (base/file_system_error.h),
// whose text is `<operation>: <system text>: "<path>"`; the system text and the narrow form of
// a path come from base/system_text.h.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>

#include "base/system_text.h"

namespace zorit::platform {

// The system's texts (base/system_text.h), named in this layer too.
using zorit::narrow_path;
using zorit::system_error_text;

// A system error code (an errno value, or a Windows error code) as the tool carries it.
std::error_code system_error_code(int code);

// The code of the last failed system call on this thread (errno or GetLastError).
std::error_code last_error();

// The layer's own conditions, which no system code states.
enum class errc {
  // A symbolic link (on Windows, a reparse point standing for another name) stood where a folder
  // was needed.
  link_in_path = 1,
  // A folder this process had just made was found replaced by another before it was opened.
  // Compares equal to std::errc::file_exists and reads as the system's text for it.
  folder_replaced,
  // A folder of the name to create was already there.
  folder_exists,
  // The folder found under a name is not the one expected; nothing was touched.
  not_that_folder,
  // A read reached the end of the file (or started past it) before it had every byte.
  end_of_file,
  // The file was never opened, or is closed.
  not_open,
  // SHA-256 cannot be had from the system; reads "Cannot initialize SHA-256".
  sha256_unavailable,
  // SHA-256 failed after it was set up; reads "SHA-256 calculation failed".
  sha256_failed,
  // SHA-1 cannot be had from the system; reads "Cannot initialize SHA-1".
  sha1_unavailable,
  // SHA-1 failed after it was set up; reads "SHA-1 calculation failed".
  sha1_failed,
  // A folder that a sync client keeps online (on Windows a cloud-files placeholder, or a folder
  // OneDrive or Azure File Sync tags) stood where a folder was needed.
  cloud_folder_in_path,
  // Another program kept a file inside the folder open for longer than the hold policy waits
  // (hold_patience.h).
  held_by_another_program,
  // A removal left entries that its rule did not let it take (folder_tree.h, removal_rule): they
  // stay, with the folders that hold them.
  foreign_entries_left,
};

const std::error_category& platform_category() noexcept;
std::error_code make_error_code(errc condition) noexcept;

// How widely `is_not_found` takes "not found". `missing`: the entry is not there (ENOENT or
// ENOTDIR on POSIX; ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND on Windows); the checks that
// must fail closed (the link check of a destination, the removal, link resolution) take only
// this. `unreachable` adds, on Windows, the codes with which a status query reports a path
// that can name nothing (ERROR_BAD_NETPATH, ERROR_NETNAME_DELETED, ERROR_INVALID_NAME,
// ERROR_DIRECTORY), as std::filesystem's status does; on POSIX it is the same as `missing`.
enum class not_found_scope { missing, unreachable };

// Whether `code` says that the path names no entry, in the given scope.
bool is_not_found(const std::error_code& code, not_found_scope scope = not_found_scope::missing);

}  // namespace zorit::platform

template <>
struct std::is_error_code_enum<zorit::platform::errc> : std::true_type {};
