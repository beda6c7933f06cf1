#include "platform/console.h"

#include <gtest/gtest.h>

#include "support/system.h"
#include "support/system_probe.h"

namespace zorit::platform {
namespace {

TEST(interrupt_guard, the_first_interrupt_is_a_request_and_the_second_ends_the_process) {
  {
    const interrupt_guard guard;
    EXPECT_FALSE(guard.interrupted());
    if (!test::interrupt_self()) {
      GTEST_SKIP() << "this system cannot deliver an interrupt to the test synchronously";
    }
    EXPECT_TRUE(guard.interrupted());
  }
  {
    // A new guard starts without a request.
    const interrupt_guard guard;
    EXPECT_FALSE(guard.interrupted());
  }
  // The second goes on to the default handling, which ends the process with a failure: by the
  // signal on POSIX, with STATUS_CONTROL_C_EXIT on Windows. Wine's ends it with exit code 0, so
  // there only the end itself, in the middle of the statement, shows it.
  EXPECT_EXIT(
      {
        const interrupt_guard guard;
        test::interrupt_self();
        test::interrupt_self();
      },
      [](int status) { return status != 0 || test::under_wine(); }, "");
}

}  // namespace
}  // namespace zorit::platform
