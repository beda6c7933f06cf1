#include <windows.h>

#include <optional>

#include "platform/errors.h"
#include "platform/fault_seam.h"
#include "platform/handles_windows.h"
#include "platform/native_handle.h"
#include "platform/path_queries.h"
#include "platform/reparse_point_windows.h"
#include "platform/system_path_windows.h"

namespace zorit::platform {
namespace {

// What a query learns about a path with links followed to their end.
struct followed_entry {
  DWORD attributes = 0;
  DWORD reparse_tag = 0;
  std::uint64_t size = 0;
};

// Opens the entry that `path` finally names (links followed) just to read its attributes.
// Returns the system error code, or 0 with `entry` filled.
DWORD query_followed(const std::filesystem::path& path, followed_entry& entry) {
  const native_handle file = open_following_links(path);
  if (!file) {
    return GetLastError();
  }
  const HANDLE handle = handle_of(file);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    return GetLastError();
  }
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    return GetLastError();
  }
  entry.attributes = tag.FileAttributes;
  entry.reparse_tag = tag.ReparseTag;
  entry.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  return 0;
}

// Attributes of `path` with links followed. Most entries are no reparse point, and their
// attributes come from the path alone; only a reparse point is opened to follow it.
DWORD query(const std::filesystem::path& path, followed_entry& entry) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(system_path(path).c_str(), GetFileExInfoStandard, &data)) {
    return GetLastError();
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return query_followed(path, entry);
  }
  entry.attributes = data.dwFileAttributes;
  entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return 0;
}

// A directory, unless the entry is itself still a symbolic link or junction; a folder-like entry
// that is still a link, or a device, is `other`; anything else is a file.
entry_kind kind_of(const followed_entry& entry) {
  if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return (entry.attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? entry_kind::other
                                                           : entry_kind::regular;
  }
  const bool is_link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                       (entry.reparse_tag == IO_REPARSE_TAG_MOUNT_POINT ||
                        entry.reparse_tag == IO_REPARSE_TAG_SYMLINK);
  return is_link ? entry_kind::other : entry_kind::directory;
}

}  // namespace

entry_kind status(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  followed_entry entry;
  if (const DWORD failure = query(path, entry); failure != 0) {
    if (!is_not_found(windows_code(failure), not_found_scope::unreachable)) {
      error = windows_code(failure);
    }
    return entry_kind::absent;
  }
  return kind_of(entry);
}

std::uint64_t file_size(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  followed_entry entry;
  if (const DWORD failure = query(path, entry); failure != 0) {
    error = windows_code(failure);
    return 0;
  }
  switch (kind_of(entry)) {
    case entry_kind::regular:
      return entry.size;
    case entry_kind::directory:
      return 0;
    default:
      error = std::make_error_code(std::errc::not_supported);
      return 0;
  }
}

component_state examine_component(const std::filesystem::path& component, std::error_code& error) {
  error.clear();
  std::error_code failure;
  switch (reparse_class_at(system_path(component), failure)) {
    case reparse_class::plain:
      return component_state::plain;
    case reparse_class::cloud:
      return component_state::cloud;
    case reparse_class::link:
      break;
  }
  if (!failure) {
    return component_state::link;
  }
  if (!is_not_found(failure)) {
    error = failure;
  }
  return component_state::missing;
}

bool reached_without_links(const std::filesystem::path&) noexcept {
  // Windows answers this only component by component: a reparse point's tag tells a link from a
  // cloud placeholder or a compressed folder.
  return false;
}

std::uint64_t available_space(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  if (const std::optional<std::uint64_t> answer = seam().available_space(path)) {
    return *answer;
  }
  ULARGE_INTEGER available{};
  // The query names a folder, which for a share must end in a separator.
  std::wstring folder = system_path(path);
  if (!folder.empty() && folder.back() != L'\\') {
    folder += L'\\';
  }
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
    error = last_error();
    return 0;
  }
  return available.QuadPart;
}

std::size_t longest_name(const std::filesystem::path& folder) noexcept {
  constexpr std::size_t common_limit = 255;
  try {
    // The volume's root (a drive, a share, or a folder a volume is mounted on) tells its limit.
    std::wstring root(MAX_PATH + 1, L'\0');
    if (!GetVolumePathNameW(system_path(folder).c_str(), root.data(),
                            static_cast<DWORD>(root.size()))) {
      return common_limit;
    }
    DWORD limit = 0;
    if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &limit, nullptr, nullptr, 0) ||
        limit == 0) {
      return common_limit;
    }
    return limit;
  } catch (...) {
    return common_limit;
  }
}

// Name lookup on Windows ignores letter case, so the name as given finds the entry.
std::filesystem::path find_name(const std::filesystem::path& folder, const std::string& name) {
  return folder / name;
}

}  // namespace zorit::platform
