#include <unistd.h>

#include <cerrno>

#include "platform/native_handle.h"

namespace zorit::platform {

std::error_code native_handle::close_native(std::intptr_t value) noexcept {
  // Linux releases the descriptor even when close is interrupted.
  if (::close(static_cast<int>(value)) == 0 || errno == EINTR) {
    return {};
  }
  return last_error();
}

}  // namespace zorit::platform
