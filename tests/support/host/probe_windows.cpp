#include <windows.h>

#include "support/host/probe.h"
#include "support/host/system.h"

namespace zorit::test {

// Windows files have access lists, not POSIX permission bits, and wine enforces neither.
bool run_with_permission_checks(const std::function<void()>&) {
  return false;
}

// Windows has no sha256sum; under wine the Linux host's serves. Elsewhere the digest of the
// demo executable, computed on Linux and committed, stands in for it.
std::optional<std::string> sha256sum_of(const std::filesystem::path& file) {
  if (!under_wine()) {
    return std::nullopt;
  }
  const process_result sum = host_command("sha256sum -b -- " + host_path(file));
  if (sum.exit_code != 0 || sum.out.size() < 64) {
    return std::nullopt;
  }
  return sum.out.substr(0, 64);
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
