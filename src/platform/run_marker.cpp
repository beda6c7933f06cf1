#include "platform/run_marker.h"

#include <utility>

#include "platform/fault_seam.h"

namespace zorit::platform {

void run_marker::flush_volume(std::error_code& error) const {
  error = seam().answer(seam_call::flush_volume, {});
  if (!error) {
    flush_volume_of_system(error);
  }
}

run_marker::claim run_marker::stale_if_holding(native_handle file, std::string_view held,
                                               std::string_view content, run_marker& taken) {
  const bool whole = held == content;
  if (!whole && !content.starts_with(held)) {
    return claim::foreign;
  }
  taken = run_marker(std::move(file));
  return whole ? claim::stale : claim::unwritten;
}

}  // namespace zorit::platform
