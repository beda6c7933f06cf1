/*
 * The code's own category supplies the message, and the path needs no conversion before it is
 * returned.
 */
#include "base/system_text.h"

#include <string_view>

#include "base/ascii.h"

namespace zorit {

std::string system_error_text(const std::error_code& code) {
  return std::string(trim_trailing_whitespace(std::string_view(code.message())));
}

std::string narrow_path(const std::filesystem::path& path) {
  return path.string();
}

}  // namespace zorit
