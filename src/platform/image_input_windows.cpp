#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/errors.h"
#include "platform/folder_tree.h"
#include "platform/image_input.h"
#include "platform/system_path_windows.h"

namespace zorit::platform {

image_file::image_file(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  // Backup semantics let a folder open too, so that it can be told apart; opening a named pipe
  // never waits (a pipe without a free instance fails at once), and a pipe, console or other
  // device is refused before anything is read from it.
  const HANDLE handle = ::CreateFileW(
      system_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
    return;
  }
  const auto refuse = [&](std::error_code code) {
    error = code;
    ::CloseHandle(handle);
  };
  ::SetLastError(NO_ERROR);
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    const DWORD failure = ::GetLastError();
    refuse(
        system_error_code(static_cast<int>(failure != NO_ERROR ? failure : ERROR_NOT_SUPPORTED)));
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0) {
    refuse(last_error());
    return;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::CloseHandle(handle);
    return;
  }
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(handle, &size) == 0) {
    refuse(last_error());
    return;
  }
  native_ = reinterpret_cast<std::intptr_t>(handle);
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

void image_file::close() noexcept {
  if (native_ != -1) {
    ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, -1)));
  }
  size_ = 0;
}

bool image_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (native_ == -1) {
    return false;
  }
  while (!out.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
    DWORD got = 0;
    if (::ReadFile(reinterpret_cast<HANDLE>(native_), out.data(), chunk, &got, &at) == 0 ||
        got == 0) {
      return false;
    }
    offset += got;
    out = out.subspan(got);
  }
  return true;
}

bool image_input::read(std::span<std::uint8_t> out) {
  if (!file_->read_at(position_, out)) {
    return false;
  }
  position_ += out.size();
  return true;
}

// Windows has no copy between two open files inside the kernel; the chunk goes through the
// buffer.
bool new_file::copy_from(image_input& input, std::span<std::uint8_t> buffer) {
  return input.read(buffer) && write(buffer);
}

}  // namespace zorit::platform
