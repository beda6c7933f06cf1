#include <windows.h>

#include <utility>

#include "platform/errors.h"
#include "platform/read_only_file.h"
#include "platform/system_path_windows.h"

namespace zorit::platform {

read_only_file::read_only_file(const std::filesystem::path& path, std::error_code& error) {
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

void read_only_file::will_read(std::uint64_t, std::uint64_t) const noexcept {}

}  // namespace zorit::platform
