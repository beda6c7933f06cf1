#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/native_handle.h"

namespace zorit::platform {

std::error_code native_handle::close_native(std::intptr_t value) noexcept {
  // Linux releases the descriptor even when close is interrupted.
  if (::close(static_cast<int>(value)) == 0 || errno == EINTR) {
    return {};
  }
  return last_error();
}

std::size_t read_some(std::intptr_t native, std::uint64_t offset, std::span<std::uint8_t> out,
                      std::error_code& error) {
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) {
    return 0;
  }
  for (;;) {
    const ssize_t got =
        ::pread(static_cast<int>(native), out.data(), std::min<std::size_t>(out.size(), SSIZE_MAX),
                static_cast<off_t>(offset));
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      error = last_error();
      return 0;
    }
  }
}

std::size_t write_some(std::intptr_t native, std::span<const std::uint8_t> bytes,
                       std::error_code& error) {
  for (;;) {
    const ssize_t written = ::write(static_cast<int>(native), bytes.data(),
                                    std::min<std::size_t>(bytes.size(), SSIZE_MAX));
    if (written > 0) {
      return static_cast<std::size_t>(written);
    }
    if (written == 0) {
      error = std::make_error_code(std::errc::io_error);
      return 0;
    }
    if (errno != EINTR) {
      error = last_error();
      return 0;
    }
  }
}

}  // namespace zorit::platform
