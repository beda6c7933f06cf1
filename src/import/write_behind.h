// While a proof sets the copy's pace, the disk has time to spare: a thread of its own asks the
// system at a steady interval to write out what the import has written so far, so that the
// disk's work runs beside the hashing and the flush that completes the import has little left.
// Only a hint: nothing of it fails the import, and where no thread can start there is none.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zorit {

class write_behind {
 public:
  // Often enough that each flush has little to write, so that it holds the copy's own writes up
  // for less than the proof's ring covers, and that little is left for the last flush.
  static constexpr std::chrono::milliseconds interval{25};

  // Calls `write_out` every `every`, the first time one interval from now, until destroyed.
  explicit write_behind(std::function<void()> write_out,
                        std::chrono::milliseconds every = interval);
  // Stops at once, after the call under way if there is one.
  ~write_behind();
  write_behind(const write_behind&) = delete;
  write_behind& operator=(const write_behind&) = delete;

 private:
  void run(std::chrono::milliseconds every);

  std::function<void()> write_out_;
  std::mutex mutex_;
  std::condition_variable stop_asked_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zorit
