// The tool's file-system error: an operation name, the system's error code and one path,
// whose text is `<operation>: <system text>: "<path>"`. The system text and the narrow form
// of a path come from the platform (strerror on POSIX, FormatMessageW on Windows).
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

namespace platform {

// The system's text for an error code, trailing white space removed.
std::string system_error_text(const std::error_code& code);

// A path in the system's narrow character set; characters it cannot hold are replaced.
std::string narrow_path(const std::filesystem::path& path);

// A system error code (an errno value, or a Windows error code) as the tool carries it.
std::error_code system_error_code(int code);

// The code of the last failed system call on this thread (errno or GetLastError).
std::error_code last_error();

}  // namespace platform
}  // namespace zorit
