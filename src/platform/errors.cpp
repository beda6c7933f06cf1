#include "platform/errors.h"

namespace zorit {

file_system_error::file_system_error(std::string operation, const std::filesystem::path& path,
                                     std::error_code code)
    : std::filesystem::filesystem_error(operation, path, code),
      operation_(std::move(operation)),
      message_(operation_ + ": " + platform::system_error_text(code) + ": \"" +
               platform::narrow_path(path) + "\"") {}

namespace platform {

std::error_code system_error_code(int code) {
  return {code, std::system_category()};
}

}  // namespace platform
}  // namespace zorit
