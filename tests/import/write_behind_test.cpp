#include "import/write_behind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zorit {
namespace {

// The hint is given again and again while the import copies, not once.
TEST(write_behind, writes_out_again_and_again_while_it_lives) {
  std::mutex mutex;
  std::condition_variable called;
  int calls = 0;
  const write_behind writing(
      [&] {
        const std::lock_guard lock(mutex);
        ++calls;
        called.notify_one();
      },
      std::chrono::milliseconds(1));
  {
    std::unique_lock lock(mutex);
    // Only a hang guard: three calls come within milliseconds.
    ASSERT_TRUE(called.wait_for(lock, std::chrono::minutes(1), [&] { return calls >= 3; }));
  }
}

// The import's end never waits for the next interval: a write-behind whose interval is a day
// ends at once, without having written anything out.
TEST(write_behind, ends_at_once_whatever_its_interval) {
  int calls = 0;
  {
    const write_behind writing([&] { ++calls; }, std::chrono::hours(24));
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace zorit
