#include <cerrno>

#include "platform/errors.h"

namespace zorit::platform {

std::error_code last_error() {
  return system_error_code(errno);
}

bool is_not_found(const std::error_code& code, not_found_scope) {
  return code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
}

}  // namespace zorit::platform
