#include <windows.h>

#include "support/system_probe.h"

namespace zorit::test {

// Windows files have access lists, not POSIX permission bits, and wine enforces neither.
bool run_with_permission_checks(const std::function<void()>&) {
  return false;
}

// Windows has no sha256sum; the digest of the demo executable, computed on Linux and
// committed, stands in for it there.
std::optional<std::string> sha256sum_of(const std::filesystem::path&) {
  return std::nullopt;
}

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
