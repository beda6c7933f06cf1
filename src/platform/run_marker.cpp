#include "platform/run_marker.h"

#include <utility>

namespace zorit::platform {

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
