#include "import/write_behind.h"

#include <system_error>
#include <utility>

namespace zorit {

write_behind::write_behind(std::function<void()> write_out, std::chrono::milliseconds every)
    : write_out_(std::move(write_out)) {
  try {
    thread_ = std::thread([this, every] { run(every); });
  } catch (const std::system_error&) {
    // No thread, no hint: the flush at the end writes everything out.
  }
}

write_behind::~write_behind() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_asked_.notify_one();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void write_behind::run(std::chrono::milliseconds every) {
  std::unique_lock lock(mutex_);
  while (!stop_asked_.wait_for(lock, every, [this] { return stopping_; })) {
    lock.unlock();
    write_out_();
    lock.lock();
  }
}

}  // namespace zorit
