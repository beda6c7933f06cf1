#include <functional>
#include <utility>

#include "platform/run_marker.h"

namespace zorit::platform {
namespace {

std::function<void(std::error_code&)>& flush_hook() {
  static std::function<void(std::error_code&)> hook;
  return hook;
}

}  // namespace

void set_flush_volume_hook(std::function<void(std::error_code& error)> hook) {
  flush_hook() = std::move(hook);
}

void run_marker::flush_volume(std::error_code& error) const {
  error.clear();
  if (const auto& hook = flush_hook()) {
    hook(error);
    if (error) {
      return;
    }
  }
  flush_volume_of_system(error);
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
