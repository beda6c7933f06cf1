// Test support: a fault seam (platform/fault_seam.h) that makes chosen entries report a chosen
// reparse tag as Windows shows it to an ordinary program. A cloud-files placeholder's tag
// (IO_REPARSE_TAG_CLOUD to _CLOUD_F) shows only to a thread that has asked to see placeholders
// (seam_call::expose_placeholders, until seam_call::restore_placeholders); every other tag shows
// to every thread. So a check that stops asking sees a synced folder as a plain one, as it would
// on Windows. Installs itself while it exists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/fault_seam.h"

namespace zorit::test {

class reported_tags : public platform::fault_seam {
 public:
  // The entry whose system path ends in `tail` carries `tag`.
  reported_tags(std::wstring tail, std::uint32_t tag)
      : tail_(std::move(tail)), tag_(tag), in_place_(*this) {}

  std::error_code answer(platform::seam_call call, const std::filesystem::path&) override {
    const std::lock_guard lock(mutex_);
    if (call == platform::seam_call::expose_placeholders) {
      ++exposed_[std::this_thread::get_id()];
    } else if (call == platform::seam_call::restore_placeholders) {
      --exposed_[std::this_thread::get_id()];
    }
    return {};
  }

  std::optional<std::uint32_t> reparse_tag(const std::filesystem::path& path) override {
    const std::lock_guard lock(mutex_);
    if (!path.native().ends_with(tail_)) {
      return std::nullopt;
    }
    const bool exposed = exposed_[std::this_thread::get_id()] > 0;
    if (!exposed) {
      ++asked_unexposed_;
    }
    if ((tag_ & 0xFFFF0FFF) == 0x9000001A && !exposed) {
      return std::nullopt;  // a placeholder, disguised as a plain entry
    }
    return tag_;
  }

  // How often the calling thread has asked to see placeholders and not yet given the mode back.
  int exposed_on_this_thread() {
    const std::lock_guard lock(mutex_);
    return exposed_[std::this_thread::get_id()];
  }

  // How often a tag was asked for by a thread that did not see placeholders.
  int asked_unexposed() {
    const std::lock_guard lock(mutex_);
    return asked_unexposed_;
  }

 private:
  std::wstring tail_;
  std::uint32_t tag_;
  std::mutex mutex_;
  std::map<std::thread::id, int> exposed_;
  int asked_unexposed_ = 0;
  platform::seam_in_place in_place_;
};

}  // namespace zorit::test
