#include <windows.h>

#include <memory>
#include <string>

#include "platform/ascii.h"
#include "platform/errors.h"

namespace zorit::platform {
namespace {

// Wide text in the ANSI code page. WC_NO_BEST_FIT_CHARS makes every character the code page
// lacks come out as the default character instead of a look-alike (no "/" for a fraction
// slash, say), so the narrow text never claims a different path than the real one.
std::string to_ansi(const std::wstring& wide) {
  if (wide.empty()) {
    return {};
  }
  const int wide_length = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length,
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) {
    return std::string(wide.size(), '?');
  }
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length, narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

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
  return to_ansi(std::wstring(trim_trailing_whitespace(std::wstring_view(buffer, length))));
}

std::string narrow_path(const std::filesystem::path& path) {
  return to_ansi(path.native());
}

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
