#include <atomic>

#include "platform/console.h"

// What the interrupt guard keeps, the same on every system; each system takes the interrupt
// over and gives it back.
namespace zorit::platform {
namespace {

// Set from a signal handler (POSIX) or a control handler's thread (Windows).
std::atomic<bool> interrupt_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> guard_installed{false};

}  // namespace

bool mark_interrupt_request() noexcept {
  return interrupt_requested.exchange(true);
}

interrupt_guard::interrupt_guard() {
  interrupt_requested = false;
  guard_installed = true;
  take_over();
}

interrupt_guard::~interrupt_guard() {
  guard_installed = false;
  give_back();
}

bool interrupt_guard::requested() noexcept {
  return interrupt_requested.load();
}

bool interrupt_guard::installed() noexcept {
  return guard_installed.load();
}

}  // namespace zorit::platform
