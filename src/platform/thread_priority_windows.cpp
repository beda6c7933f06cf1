#include <windows.h>

#include "platform/thread_priority.h"

namespace zorit::platform {

void lower_this_thread_priority() noexcept {
  // One step below the process's normal threads: Windows runs them first on every processor, so
  // the thread gets what they leave, and its balance set manager still lifts a thread that has
  // waited for seconds.
  static_cast<void>(::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL));
}

}  // namespace zorit::platform
