// A fixed-size heap buffer whose first byte lies on a boundary of direct_write_alignment, so
// that a new_file (new_file.h) can hand whole blocks of it straight to the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

namespace zorit::platform {

// Every device the tool writes to takes a direct write at this boundary: 4 KiB is a multiple
// of the 512-byte and 4,096-byte logical blocks of disks in use, and a memory page.
inline constexpr std::size_t direct_write_alignment = 4096;

class aligned_buffer {
 public:
  explicit aligned_buffer(std::size_t size)
      : bytes_(static_cast<std::uint8_t*>(
                   ::operator new (size, std::align_val_t{direct_write_alignment})),
               release{size}) {}
  std::span<std::uint8_t> bytes() const noexcept {
    return {bytes_.get(), bytes_.get_deleter().size};
  }

 private:
  struct release {
    std::size_t size = 0;
    void operator()(std::uint8_t* bytes) const noexcept {
      ::operator delete (bytes, std::align_val_t{direct_write_alignment});
    }
  };
  std::unique_ptr<std::uint8_t, release> bytes_;
};

}  // namespace zorit::platform
