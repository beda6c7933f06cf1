#include "platform/folder_tree.h"

#include <utility>

namespace zorit::platform {

folder_handle::~folder_handle() {
  close();
}

folder_handle::folder_handle(folder_handle&& other) noexcept
    : native_(std::exchange(other.native_, invalid)), path_(std::move(other.path_)) {}

folder_handle& folder_handle::operator=(folder_handle&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, invalid);
    path_ = std::move(other.path_);
  }
  return *this;
}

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

void folder_handle::close() noexcept {
  if (native_ != invalid) {
    close_native(native_);
    native_ = invalid;
  }
}

}  // namespace zorit::platform
