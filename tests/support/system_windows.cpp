#include <windows.h>

#include "support/system.h"

namespace zorit::test {

bool on_windows() {
  return true;
}

bool under_wine() {
  // Wine's ntdll exports its version; Windows' does not.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool narrow_set_is_utf8() {
  return GetACP() == CP_UTF8;
}

std::optional<std::string> known_system_text(system_text) {
  return std::nullopt;
}

}  // namespace zorit::test
