#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/errors.h"
#include "platform/image_input.h"
#include "platform/system_path_windows.h"

namespace zorit::platform {

image_file::image_file(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  // Backup semantics let a folder open too, so that it can be told apart; opening a named pipe
  // never waits (a pipe without a free instance fails at once), and a pipe, console or other
  // device is refused before anything is read from it.
  native_handle file(reinterpret_cast<std::intptr_t>(::CreateFileW(
      system_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
  if (!file) {
    error = last_error();
    return;
  }
  const auto handle = reinterpret_cast<HANDLE>(file.get());
  ::SetLastError(NO_ERROR);
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    const DWORD failure = ::GetLastError();
    error =
        system_error_code(static_cast<int>(failure != NO_ERROR ? failure : ERROR_NOT_SUPPORTED));
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0) {
    error = last_error();
    return;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return;
  }
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(handle, &size) == 0) {
    error = last_error();
    return;
  }
  handle_ = std::move(file);
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

void image_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out,
                         std::error_code& error) const {
  error.clear();
  if (!handle_) {
    error = errc::not_open;
    return;
  }
  while (!out.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
    DWORD got = 0;
    if (::ReadFile(reinterpret_cast<HANDLE>(handle_.get()), out.data(), chunk, &got, &at) == 0) {
      // A read that starts at or past the end fails with ERROR_HANDLE_EOF.
      const DWORD failure = ::GetLastError();
      error = failure == ERROR_HANDLE_EOF ? make_error_code(errc::end_of_file)
                                          : system_error_code(static_cast<int>(failure));
      return;
    }
    if (got == 0) {
      error = errc::end_of_file;
      return;
    }
    offset += got;
    out = out.subspan(got);
  }
}

}  // namespace zorit::platform
