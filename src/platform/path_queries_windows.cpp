#include <windows.h>

#include "platform/errors.h"
#include "platform/path_queries.h"
#include "platform/system_path_windows.h"

namespace zorit::platform {
namespace {

// The errors with which a status query reports a path that does not exist.
bool is_not_found(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:   // 2
    case ERROR_PATH_NOT_FOUND:   // 3
    case ERROR_BAD_NETPATH:      // 53
    case ERROR_NETNAME_DELETED:  // 64
    case ERROR_INVALID_NAME:     // 123
    case ERROR_DIRECTORY:        // 267
      return true;
    default:
      return false;
  }
}

std::error_code code_of(DWORD error) {
  return system_error_code(static_cast<int>(error));
}

class handle {
 public:
  explicit handle(HANDLE value) : value_(value) {}
  ~handle() {
    if (value_ != INVALID_HANDLE_VALUE) {
      CloseHandle(value_);
    }
  }
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  HANDLE get() const { return value_; }
  bool valid() const { return value_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE value_;
};

// What a query learns about a path with links followed to their end.
struct followed_entry {
  DWORD attributes = 0;
  DWORD reparse_tag = 0;
  std::uint64_t size = 0;
};

// Opens the entry that `path` finally names (links followed) just to read its attributes.
// Returns the system error code, or 0 with `entry` filled.
DWORD query_followed(const std::filesystem::path& path, followed_entry& entry) {
  const handle file(CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    return GetLastError();
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    return GetLastError();
  }
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard)) {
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

// A directory, unless the entry is itself still a symbolic link or junction.
bool is_directory(const followed_entry& entry) {
  if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  const bool is_link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                       (entry.reparse_tag == IO_REPARSE_TAG_MOUNT_POINT ||
                        entry.reparse_tag == IO_REPARSE_TAG_SYMLINK);
  return !is_link;
}

}  // namespace

entry_kind status(const std::filesystem::path& path, const std::string& operation) {
  followed_entry entry;
  const DWORD error = query(path, entry);
  if (error != 0) {
    if (is_not_found(error)) {
      return entry_kind::absent;
    }
    throw file_system_error(operation, path, code_of(error));
  }
  if (is_directory(entry)) {
    return entry_kind::directory;
  }
  if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return entry_kind::other;
  }
  return entry_kind::regular;
}

std::uint64_t file_size(const std::filesystem::path& path) {
  followed_entry entry;
  const DWORD error = query(path, entry);
  if (error != 0) {
    throw file_system_error("file_size", path, code_of(error));
  }
  return (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : entry.size;
}

component_state examine_component(const std::filesystem::path& component) {
  const DWORD attributes = GetFileAttributesW(system_path(component).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return component_state::missing;
    }
    throw file_system_error("Cannot inspect import destination", component, code_of(error));
  }
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? component_state::link
                                                          : component_state::plain;
}

std::uint64_t available_space(const std::filesystem::path& path) {
  ULARGE_INTEGER available{};
  // The query names a folder, which for a share must end in a separator.
  std::wstring folder = system_path(path);
  if (!folder.empty() && folder.back() != L'\\') {
    folder += L'\\';
  }
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
    throw file_system_error("space", path, last_error());
  }
  return available.QuadPart;
}

// Name lookup on Windows ignores letter case, so the name as given finds the entry.
std::filesystem::path find_name(const std::filesystem::path& folder, const std::string& name) {
  return folder / name;
}

}  // namespace zorit::platform
