#include <windows.h>

#include <memory>
#include <string>

#include "base/ascii.h"
#include "platform/errors.h"
#include "platform/text_output_windows.h"

namespace zorit {
namespace {

struct local_release {
  void operator()(wchar_t* buffer) const { LocalFree(buffer); }
};

}  // namespace

std::string system_error_text(const std::error_code& code) {
  if (code.category() != std::system_category()) {
    return std::string(trim_trailing_whitespace(std::string_view(code.message())));
  }
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  const std::unique_ptr<wchar_t, local_release> owned(buffer);
  if (length == 0 || buffer == nullptr) {
    return "unknown error";
  }
  return platform::utf8_from_wide(trim_trailing_whitespace(std::wstring_view(buffer, length)));
}

std::string narrow_path(const std::filesystem::path& path) {
  return platform::utf8_from_wide(path.native());
}

}  // namespace zorit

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
