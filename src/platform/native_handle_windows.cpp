#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/native_handle.h"

namespace zorit::platform {

std::error_code native_handle::close_native(std::intptr_t value) noexcept {
  if (::CloseHandle(reinterpret_cast<HANDLE>(value)) == 0) {
    return last_error();
  }
  return {};
}

std::size_t read_some(std::intptr_t native, std::uint64_t offset, std::span<std::uint8_t> out,
                      std::error_code& error) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    return 0;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
  DWORD got = 0;
  if (::ReadFile(reinterpret_cast<HANDLE>(native), out.data(), chunk, &got, &at) == 0) {
    // A read that starts at or past the end fails with ERROR_HANDLE_EOF.
    if (::GetLastError() != ERROR_HANDLE_EOF) {
      error = last_error();
    }
    return 0;
  }
  return got;
}

std::size_t write_some(std::intptr_t native, std::span<const std::uint8_t> bytes,
                       std::error_code& error) {
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
  DWORD written = 0;
  if (::WriteFile(reinterpret_cast<HANDLE>(native), bytes.data(), chunk, &written, nullptr) == 0) {
    error = last_error();
    return 0;
  }
  if (written == 0) {
    error = system_error_code(ERROR_WRITE_FAULT);
  }
  return written;
}

}  // namespace zorit::platform
