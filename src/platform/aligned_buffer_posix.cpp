#include <sys/mman.h>

#include <new>

#include "platform/aligned_buffer.h"

namespace zorit::platform {
namespace {

// The large page of x86-64 and of 64-bit ARM with 4 KiB pages.
constexpr std::size_t large_page = std::size_t{2} << 20;

bool takes_large_pages(std::size_t size) noexcept {
  return size >= large_page / 2;
}

std::size_t alignment_for(std::size_t size) noexcept {
  return takes_large_pages(size) ? large_page : direct_write_alignment;
}

std::size_t allocated_size(std::size_t size) noexcept {
  return takes_large_pages(size) ? (size + large_page - 1) / large_page * large_page : size;
}

}  // namespace

std::uint8_t* allocate_buffer(std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(
      ::operator new (allocated_size(size), std::align_val_t{alignment_for(size)}));
#ifdef MADV_HUGEPAGE
  if (takes_large_pages(size)) {
    // Only advice: where large pages are switched off or none is free, the small pages serve.
    static_cast<void>(::madvise(bytes, allocated_size(size), MADV_HUGEPAGE));
  }
#endif
  return bytes;
}

void release_buffer(std::uint8_t* bytes, std::size_t size) noexcept {
  ::operator delete (bytes, std::align_val_t{alignment_for(size)});
}

}  // namespace zorit::platform
