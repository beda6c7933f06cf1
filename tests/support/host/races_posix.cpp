#include "support/host/races.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace zorit::test {

bool give_to_another_user(const std::filesystem::path& path) {
  return ::geteuid() == 0 && ::lchown(path.c_str(), 4242, 4242) == 0;
}

bool exchange_entries(const std::filesystem::path& a, const std::filesystem::path& b) {
#ifdef RENAME_EXCHANGE
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
  static_cast<void>(a);
  static_cast<void>(b);
  return false;
#endif
}

bool interrupt_self() {
  // raise() runs the handler before it returns.
  return ::raise(SIGINT) == 0;
}

}  // namespace zorit::test
