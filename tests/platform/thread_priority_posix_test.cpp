// The proof's threads give way to the copy: on Linux the calling thread's nice value rises by
// ten, never past 19, and the process's other threads keep theirs.
#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace zorit {
namespace {

int nice_of_this_thread() {
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

TEST(thread_priority, lowers_only_the_calling_thread_and_stays_within_the_range) {
  const int before = nice_of_this_thread();
  int first = 0;
  int second = 0;
  std::thread([&] {
    platform::lower_this_thread_priority();
    first = nice_of_this_thread();
    platform::lower_this_thread_priority();
    second = nice_of_this_thread();
  }).join();
  EXPECT_EQ(first, std::min(before + 10, 19));
  EXPECT_EQ(second, std::min(before + 20, 19));
  EXPECT_EQ(nice_of_this_thread(), before);
}

}  // namespace
}  // namespace zorit
