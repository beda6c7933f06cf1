// A fixed-size heap buffer whose first byte lies on a boundary of direct_write_alignment, so
// that a new_file (new_file.h) can hand whole blocks of it straight to the device. On Linux a
// buffer of at least half a large page lies on large pages where the system offers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zorit::platform {

// Every device the tool writes to takes a direct write at this boundary: 4 KiB is a multiple
// of the 512-byte and 4,096-byte logical blocks of disks in use, and a memory page.
inline constexpr std::size_t direct_write_alignment = 4096;

// Memory for an aligned_buffer of `size` bytes, and its release. On Linux, a buffer of at least
// half a large page (2 MiB) takes whole large pages, aligned on one, and asks the system to back
// them with large pages: a chunk written straight to the device then lies in one physically
// contiguous piece of memory, which the device takes as one segment instead of one per 4 KiB
// page, and the processor reaches it through one address translation. A system without them
// keeps the small pages. Elsewhere, and for smaller buffers, the memory is aligned on
// direct_write_alignment. Raises std::bad_alloc when there is no memory.
std::uint8_t* allocate_buffer(std::size_t size);
void release_buffer(std::uint8_t* bytes, std::size_t size) noexcept;

class aligned_buffer {
 public:
  explicit aligned_buffer(std::size_t size) : bytes_(allocate_buffer(size), release{size}) {}
  std::span<std::uint8_t> bytes() const noexcept {
    return {bytes_.get(), bytes_.get_deleter().size};
  }

 private:
  struct release {
    std::size_t size = 0;
    void operator()(std::uint8_t* bytes) const noexcept { release_buffer(bytes, size); }
  };
  std::unique_ptr<std::uint8_t, release> bytes_;
};

}  // namespace zorit::platform
