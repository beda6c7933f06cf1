// The console's close, log-off and shutdown events: the system ends the process as soon as the
// handler returns, so the handler marks the interrupt and then waits for the guard's owner to
// finish its clean-up, at most for the time Windows gives. Wine sends none of these events, so
// the handler is called here as the system would call it, on a thread of its own, with the
// time on the fault seam's clock.
#include "platform/console_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/console.h"
#include "support/seams/scripted_seam.h"

namespace zorit::platform {
namespace {

// The handler, run as the system runs it; says whether the guard was gone when it returned.
class handler_thread {
 public:
  explicit handler_thread(DWORD event)
      : thread_([this, event] {
          handled_ = console_control(event);
          guard_gone_when_returned_ = !interrupt_guard::installed();
          returned_ = true;
        }) {}
  ~handler_thread() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  handler_thread(const handler_thread&) = delete;
  handler_thread& operator=(const handler_thread&) = delete;

  bool returned() const { return returned_.load(); }
  // Waits for the handler to return.
  void join() { thread_.join(); }
  bool handled() const { return handled_; }
  bool guard_gone_when_returned() const { return guard_gone_when_returned_; }

 private:
  bool handled_ = false;
  bool guard_gone_when_returned_ = false;
  std::atomic<bool> returned_{false};
  std::thread thread_;
};

void wait_for_the_request() {
  while (!interrupt_guard::requested()) {
    std::this_thread::yield();
  }
}

TEST(console_windows, closing_logging_off_and_shutting_down_wait_for_the_clean_up) {
  for (const DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    SCOPED_TRACE(event);
    test::scripted_seam clock;  // stands still: only the guard's end lets the handler return
    std::optional<interrupt_guard> guard(std::in_place);
    handler_thread handler(event);
    wait_for_the_request();
    EXPECT_TRUE(interrupt_guard::requested());
    EXPECT_FALSE(handler.returned());
    guard.reset();  // the owner's clean-up and last line are done
    handler.join();
    EXPECT_TRUE(handler.handled());
    EXPECT_TRUE(handler.guard_gone_when_returned());
  }
}

TEST(console_windows, the_wait_ends_when_the_time_windows_gives_is_up) {
  test::scripted_seam clock;
  const interrupt_guard guard;
  handler_thread handler(CTRL_CLOSE_EVENT);
  wait_for_the_request();
  EXPECT_FALSE(handler.returned());
  clock.pause(console_close_grace);
  handler.join();
  EXPECT_TRUE(handler.handled());
  EXPECT_FALSE(handler.guard_gone_when_returned());
}

TEST(console_windows, ctrl_c_is_a_request_and_the_second_goes_on_to_the_system) {
  for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
    SCOPED_TRACE(event);
    const interrupt_guard guard;
    EXPECT_TRUE(console_control(event));
    EXPECT_TRUE(interrupt_guard::requested());
    EXPECT_FALSE(console_control(event));
  }
  // An event the tool has no use for goes on to the system too.
  const interrupt_guard guard;
  EXPECT_FALSE(console_control(3));
  EXPECT_FALSE(interrupt_guard::requested());
}

}  // namespace
}  // namespace zorit::platform
