#include <cerrno>
#include <string>

#include "platform/errors.h"

namespace zorit::platform {

std::string system_error_text(const std::error_code& code) {
  std::string text = code.message();
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text;
}

std::string narrow_path(const std::filesystem::path& path) {
  return path.string();
}

std::error_code last_error() {
  return system_error_code(errno);
}

}  // namespace zorit::platform
