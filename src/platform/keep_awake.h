// While a keep_awake exists, the system does not go to sleep for want of a user at the keyboard,
// so that a long import from an external drive on a laptop left alone runs to its end. On
// Windows the request is the thread's own (SetThreadExecutionState) and is given back as the
// guard is destroyed, however the work ended; on POSIX the guard does nothing.
#pragma once

#include <cstdint>

namespace zorit::platform {

// Made and destroyed on the same thread; guards may nest, each giving back what it found.
class keep_awake {
 public:
  keep_awake() noexcept;
  ~keep_awake();
  keep_awake(const keep_awake&) = delete;
  keep_awake& operator=(const keep_awake&) = delete;

 private:
  [[maybe_unused]] std::uint32_t previous_ = 0;  // the thread's request before this one (Windows)
};

}  // namespace zorit::platform
