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

bool run_flush_volume_hook(std::error_code& error) {
  error.clear();
  if (const auto& hook = flush_hook()) {
    hook(error);
  }
  return !error;
}

}  // namespace zorit::platform
