// The proof's threads give way to the copy: on Windows the calling thread runs one step below
// normal, and the process's other threads keep their priority.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/thread_priority.h"

namespace zorit {
namespace {

TEST(thread_priority_windows, lowers_only_the_calling_thread_one_step) {
  const int before = ::GetThreadPriority(::GetCurrentThread());
  int lowered = 0;
  std::thread([&] {
    platform::lower_this_thread_priority();
    lowered = ::GetThreadPriority(::GetCurrentThread());
  }).join();
  EXPECT_EQ(lowered, THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(::GetThreadPriority(::GetCurrentThread()), before);
}

}  // namespace
}  // namespace zorit
