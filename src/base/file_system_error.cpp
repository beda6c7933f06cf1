/*
 * Composes the whole failure text at construction, so that what() only hands out a stored string.
 */
#include "base/file_system_error.h"

#include <utility>

#include "base/system_text.h"

namespace zorit {

// The base copies `operation` before it is moved from; the message then reads operation_, which
// must therefore stay declared before message_.
file_system_error::file_system_error(std::string operation, const std::filesystem::path& path,
                                     std::error_code code)
    : std::filesystem::filesystem_error(operation, path, code),
      operation_(std::move(operation)),
      message_(operation_ + ": " + system_error_text(code) + ": \"" + narrow_path(path) + "\"") {}

void raise_if(const std::error_code& error, const std::string& operation,
              const std::filesystem::path& path) {
  if (error) {
    throw file_system_error(operation, path, error);
  }
}

}  // namespace zorit
