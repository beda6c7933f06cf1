// For the Windows units of the platform layer only: the handle helpers they share, the one
// wrapper of a Windows error code, and the three ways they open an entry: its path with links
// followed to their end, its path as the entry itself (never what a reparse point leads to),
// and a name relative to an open folder.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/native_handle.h"

namespace zorit::platform {

inline HANDLE handle_of(std::intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}
inline HANDLE handle_of(const native_handle& handle) {
  return handle_of(handle.get());
}
inline native_handle owned(HANDLE handle) {
  return native_handle(reinterpret_cast<std::intptr_t>(handle));
}

// A Windows error code (GetLastError, RtlNtStatusToDosError) as the tool carries it.
std::error_code windows_code(DWORD code);

// Whether a failed creation found the name taken.
inline bool name_taken(DWORD failure) {
  return failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS;
}

// Every share mode: opening for a query keeps nobody else from anything.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the entry that `path` finally names, links followed, to read its attributes (a folder
// opens too). An empty handle on failure, with GetLastError set.
native_handle open_following_links(const std::filesystem::path& path);

// Opens the entry at the system path `path` itself, never what a reparse point leads to (a
// folder opens too). INVALID_HANDLE_VALUE on failure, with GetLastError set.
HANDLE open_entry(const std::wstring& path, DWORD access, DWORD share);

// Opens or creates the entry `name` of the folder open as `parent`, relative to that handle (so
// never through a path that could lead elsewhere meanwhile), as NtCreateFile does it, for
// synchronous use and never through a reparse point. INVALID_HANDLE_VALUE on failure, with the
// system's error code in `failure`.
HANDLE open_below(HANDLE parent, const std::filesystem::path& name, ACCESS_MASK access, ULONG share,
                  ULONG disposition, ULONG options, DWORD& failure);

// Marks the entry open as `handle` (opened with DELETE access) to be deleted in the classic way,
// when its last handle closes (FileDispositionInfo). False, with GetLastError set, when the
// system refuses, as it does for a folder that holds anything (ERROR_DIR_NOT_EMPTY).
bool delete_on_close(HANDLE handle);

// A second opinion on whether the entry at `path` is a reparse point, from its path alone
// (GetFileAttributesW never follows one). Windows already says so through a handle opened
// with FILE_FLAG_OPEN_REPARSE_POINT; a system that ignores that flag (wine) opens what the link
// leads to instead, and only this query shows the link.
bool path_shows_link(const std::wstring& path);

}  // namespace zorit::platform
