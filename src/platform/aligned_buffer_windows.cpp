#include <new>

#include "platform/aligned_buffer.h"

// Large pages on Windows need a privilege (SeLockMemoryPrivilege) that a player's account does
// not hold, so every buffer takes small pages.
namespace zorit::platform {

std::uint8_t* allocate_buffer(std::size_t size) {
  return static_cast<std::uint8_t*>(
      ::operator new (size, std::align_val_t{direct_write_alignment}));
}

void release_buffer(std::uint8_t* bytes, std::size_t size) noexcept {
  static_cast<void>(size);
  ::operator delete (bytes, std::align_val_t{direct_write_alignment});
}

}  // namespace zorit::platform
