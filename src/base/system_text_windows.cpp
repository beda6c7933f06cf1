/*
 * Asks Windows itself for the text of system codes, leaves codes of other categories to their own
 * message(), and converts wide text and paths to UTF-8.
 */
#include "base/system_text.h"

#include <windows.h>

#include <memory>
#include <string_view>

#include "base/ascii.h"
#include "base/wide_text_windows.h"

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
  // FormatMessageW allocated this buffer, which LocalFree must release; owning it before the
  // checks frees it on every way out, even when the conversion throws.
  const std::unique_ptr<wchar_t, local_release> owned(buffer);
  if (length == 0 || buffer == nullptr) {
    return "unknown error";
  }
  return utf8_from_wide(trim_trailing_whitespace(std::wstring_view(buffer, length)));
}

std::string narrow_path(const std::filesystem::path& path) {
  return utf8_from_wide(path.native());
}

}  // namespace zorit
