#include "platform/console.h"

#include <gtest/gtest.h>

#include "support/system.h"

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
  EXPECT_DEATH(
      {
        const interrupt_guard guard;
        test::interrupt_self();
        test::interrupt_self();
      },
      "");
}

}  // namespace
}  // namespace zorit::platform
