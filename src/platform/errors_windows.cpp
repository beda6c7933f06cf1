#include <windows.h>

#include "platform/errors.h"

namespace zorit::platform {

std::error_code last_error() {
  return system_error_code(static_cast<int>(GetLastError()));
}

bool is_not_found(const std::error_code& code, not_found_scope scope) {
  if (code.category() != std::system_category()) {
    return false;
  }
  switch (static_cast<DWORD>(code.value())) {
    case ERROR_FILE_NOT_FOUND:  // 2
    case ERROR_PATH_NOT_FOUND:  // 3
      return true;
    case ERROR_BAD_NETPATH:      // 53
    case ERROR_NETNAME_DELETED:  // 64
    case ERROR_INVALID_NAME:     // 123
    case ERROR_DIRECTORY:        // 267
      return scope == not_found_scope::unreachable;
    default:
      return false;
  }
}

}  // namespace zorit::platform
