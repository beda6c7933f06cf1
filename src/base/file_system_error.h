// The tool's own failure of a file-system operation, which every layer raises: a
// std::filesystem::filesystem_error whose text is `<operation>: <system text>: "<path>"`, the
// system text and the path's narrow form as the system gives them (system_text.h).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace zorit {

class file_system_error : public std::filesystem::filesystem_error {
 public:
  file_system_error(std::string operation, const std::filesystem::path& path, std::error_code code);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& operation() const noexcept { return operation_; }

 private:
  std::string operation_;
  std::string message_;
};

// Raises file_system_error(operation, path, error) when `error` is set.
void raise_if(const std::error_code& error, const std::string& operation,
              const std::filesystem::path& path);

}  // namespace zorit
