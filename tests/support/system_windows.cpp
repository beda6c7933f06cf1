#include "support/system.h"

namespace zorit::test {

small_volume::small_volume(const std::filesystem::path& folder, std::uint64_t, std::uint64_t)
    : folder_(folder), unavailable_("mounting a small volume is not supported on Windows") {}

small_volume::~small_volume() = default;

held_fifo::held_fifo(const std::filesystem::path&)
    : unavailable_("Windows has no FIFOs in its file system") {}

held_fifo::~held_fifo() = default;

bool give_to_another_user(const std::filesystem::path&) {
  return false;
}

bool interrupt_self() {
  // Console control events run their handler on another thread, some time later.
  return false;
}

}  // namespace zorit::test
