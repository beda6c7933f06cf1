/*
 * Windows versions that acquire nothing: each constructor just stores the reason in unavailable_,
 * where a test finds it and can skip. The two functions report the same lack by returning false.
 */
#include "support/system.h"

namespace zorit::test {

small_volume::small_volume(const std::filesystem::path& folder, std::uint64_t, std::uint64_t)
    : folder_(folder), unavailable_("mounting a small volume is not supported on Windows") {}

// Nothing was mounted, so there is nothing to undo; the same holds for the other destructors here.
small_volume::~small_volume() = default;

bind_mount::bind_mount(const std::filesystem::path&, const std::filesystem::path& target)
    : target_(target), unavailable_("bind mounts do not exist on Windows") {}

bind_mount::~bind_mount() = default;

held_fifo::held_fifo(const std::filesystem::path&)
    : unavailable_("Windows has no FIFOs in its file system") {}

held_fifo::~held_fifo() = default;

descriptor_limit::descriptor_limit(std::uint64_t)
    : unavailable_("Windows has no limit of open handles to lower") {}

descriptor_limit::~descriptor_limit() = default;

bool give_to_another_user(const std::filesystem::path&) {
  return false;
}

bool interrupt_self() {
  // Console control events run their handler on another thread, some time later.
  return false;
}

}  // namespace zorit::test
