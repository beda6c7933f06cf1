#include <windows.h>

#include "platform/native_handle.h"

namespace zorit::platform {

std::error_code native_handle::close_native(std::intptr_t value) noexcept {
  if (::CloseHandle(reinterpret_cast<HANDLE>(value)) == 0) {
    return last_error();
  }
  return {};
}

}  // namespace zorit::platform
