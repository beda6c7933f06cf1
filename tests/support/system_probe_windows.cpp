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

}  // namespace zorit::test
