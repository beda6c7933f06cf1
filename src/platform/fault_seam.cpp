#include "platform/fault_seam.h"

#include <atomic>
#include <thread>

namespace zorit::platform {
namespace {

fault_seam& system_seam() {
  static fault_seam the_system;
  return the_system;
}

std::atomic<fault_seam*> installed_seam{nullptr};

}  // namespace

std::error_code fault_seam::answer(seam_call, const std::filesystem::path&) {
  return {};
}

std::optional<std::uint32_t> fault_seam::reparse_tag(const std::filesystem::path&) {
  return std::nullopt;
}

std::optional<std::string> fault_seam::file_owner(const std::filesystem::path&) {
  return std::nullopt;
}

std::optional<std::uint32_t> fault_seam::console_output_code_page() {
  return std::nullopt;
}

std::optional<std::optional<std::filesystem::path>> fault_seam::console_line() {
  return std::nullopt;
}

std::optional<std::uint64_t> fault_seam::available_space(const std::filesystem::path&) {
  return std::nullopt;
}

std::error_code fault_seam::read_fault() {
  return {};
}

fault_seam::clock::time_point fault_seam::now() {
  return clock::now();
}

void fault_seam::pause(clock::duration duration) {
  std::this_thread::sleep_for(duration);
}

fault_seam& seam() {
  fault_seam* const installed = installed_seam.load();
  return installed != nullptr ? *installed : system_seam();
}

seam_in_place::seam_in_place(fault_seam& installed) noexcept {
  installed_seam.store(&installed);
}

seam_in_place::~seam_in_place() {
  installed_seam.store(nullptr);
}

}  // namespace zorit::platform
