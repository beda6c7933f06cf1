#include <windows.h>

#include <algorithm>

#include "platform/image_input.h"
#include "platform/tree.h"

namespace zorit::platform {

image_input::image_input(const std::filesystem::path& path)
    : native_(reinterpret_cast<std::intptr_t>(
          ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr))) {}

image_input::~image_input() {
  if (native_ != -1) {
    ::CloseHandle(reinterpret_cast<HANDLE>(native_));
  }
}

bool image_input::read(std::span<std::uint8_t> out) {
  if (native_ == -1) {
    return false;
  }
  while (!out.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position_);
    at.OffsetHigh = static_cast<DWORD>(position_ >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
    DWORD got = 0;
    if (::ReadFile(reinterpret_cast<HANDLE>(native_), out.data(), chunk, &got, &at) == 0 ||
        got == 0) {
      return false;
    }
    position_ += got;
    out = out.subspan(got);
  }
  return true;
}

// Windows has no copy between two open files inside the kernel; the chunk goes through the
// buffer.
bool new_file::copy_from(image_input& input, std::span<std::uint8_t> buffer) {
  return input.read(buffer) && write(buffer);
}

}  // namespace zorit::platform
