#include "platform/folder_tree.h"

#include <utility>

namespace zorit::platform {
namespace {

std::function<void(const std::filesystem::path&)>& folder_made_hook() {
  static std::function<void(const std::filesystem::path&)> hook;
  return hook;
}

}  // namespace

void set_folder_made_hook(std::function<void(const std::filesystem::path& name)> hook) {
  folder_made_hook() = std::move(hook);
}

void run_folder_made_hook(const std::filesystem::path& name) {
  if (const auto& hook = folder_made_hook()) {
    hook(name);
  }
}

void new_file::write(std::span<const std::uint8_t> bytes, std::error_code& error) {
  error.clear();
  if (!handle_) {
    error = errc::not_open;
    return;
  }
  const std::size_t length = bytes.size();
  while (!bytes.empty()) {
    const std::size_t written = write_some(handle_.get(), bytes, error);
    if (error) {
      return;
    }
    bytes = bytes.subspan(written);
  }
  start_write_back(handle_.get(), length);
}

}  // namespace zorit::platform
