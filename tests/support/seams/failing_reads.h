// Test support: a fault seam (platform/fault_seam.h) that makes every read of an open file fail
// with EIO while `failing` is set, as a disc with a bad sector does; the system answers otherwise.
#pragma once

#include <atomic>
#include <system_error>

#include "platform/fault_seam.h"

namespace zorit::test {

class failing_reads final : public platform::fault_seam {
 public:
  // Installs itself while it exists.
  explicit failing_reads(bool failing_from_start = true)
      : failing(failing_from_start), in_place_(*this) {}

  std::error_code read_fault() override {
    return failing.load() ? std::make_error_code(std::errc::io_error) : std::error_code{};
  }

  std::atomic<bool> failing;

 private:
  platform::seam_in_place in_place_;
};

}  // namespace zorit::test
