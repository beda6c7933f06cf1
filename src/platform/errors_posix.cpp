#include <cerrno>
#include <string>

#include "base/ascii.h"
#include "platform/errors.h"

namespace zorit {

std::string system_error_text(const std::error_code& code) {
  return std::string(trim_trailing_whitespace(std::string_view(code.message())));
}

std::string narrow_path(const std::filesystem::path& path) {
  return path.string();
}

}  // namespace zorit

namespace zorit::platform {

std::error_code last_error() {
  return system_error_code(errno);
}

bool is_not_found(const std::error_code& code, not_found_scope) {
  return code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
}

}  // namespace zorit::platform
