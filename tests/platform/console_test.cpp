#include "platform/console.h"

#include <gtest/gtest.h>

#include "support/host/probe.h"
#include "support/host/races.h"

namespace zorit::platform {
namespace {

TEST(interrupt_guard, the_first_interrupt_is_only_a_request) {
  {
    const interrupt_guard guard;
    EXPECT_FALSE(interrupt_guard::requested());
    if (!test::interrupt_self()) {
      GTEST_SKIP() << "this system cannot deliver an interrupt to the test synchronously";
    }
    EXPECT_TRUE(interrupt_guard::requested());
  }
  {
    // A new guard starts without a request.
    const interrupt_guard guard;
    EXPECT_FALSE(interrupt_guard::requested());
  }
}

TEST(interrupt_guard, the_second_interrupt_ends_the_process) {
  if (test::under_wine()) {
    // The death test's child is a second process of the same program, which the host cannot
    // tell from this one reliably: an interrupt meant for it may reach this one, and the child
    // then waits for ever.
    GTEST_SKIP() << "under wine an interrupt cannot be aimed at a death test's child process";
  }
  {
    const interrupt_guard guard;
    if (!test::interrupt_self()) {
      GTEST_SKIP() << "this system cannot deliver an interrupt to the test synchronously";
    }
  }
  // The second goes on to the default handling, which ends the process with a failure: by the
  // signal on POSIX, with STATUS_CONTROL_C_EXIT on Windows.
  EXPECT_EXIT(
      {
        const interrupt_guard guard;
        test::interrupt_self();
        test::interrupt_self();
      },
      [](int status) { return status != 0; }, "");
}

}  // namespace
}  // namespace zorit::platform
