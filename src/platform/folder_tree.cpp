/*
 * Holds one process-wide callback, empty until set, which the runner calls synchronously with a
 * folder's name.
 */
#include "platform/folder_tree.h"

#include <utility>

namespace zorit::platform {
namespace {

std::function<void(const std::filesystem::path&)>& folder_made_hook() {
  // Constructed on first call, so static initializers elsewhere can already use it.
  static std::function<void(const std::filesystem::path&)> hook;
  return hook;
}

}  // namespace

void set_folder_made_hook(std::function<void(const std::filesystem::path& name)> hook) {
  folder_made_hook() = std::move(hook);
}

void run_folder_made_hook(const std::filesystem::path& name) {
  // Calling an empty std::function would throw std::bad_function_call.
  if (const auto& hook = folder_made_hook()) {
    hook(name);
  }
}

}  // namespace zorit::platform
