#include "platform/thread_priority.h"

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace zorit::platform {

void lower_this_thread_priority() noexcept {
#ifdef __linux__
  // Linux keeps a nice value for each thread, named by its thread id; raising it needs no
  // privilege. It is raised from what the thread has, so that in a tool started with a nice
  // value of its own the thread still stays below the copy's.
  const pid_t thread = ::gettid();
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (errno != 0) {
    return;
  }
  static_cast<void>(
      ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), std::min(current + 10, 19)));
#endif
}

}  // namespace zorit::platform
