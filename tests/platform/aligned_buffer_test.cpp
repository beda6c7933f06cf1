#include "platform/aligned_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace zorit::platform {
namespace {

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * kib;

// Each size, below and above half a large page and not a whole number of them, gives a buffer
// of exactly that size on a block boundary, every byte of it the buffer's own (a release that
// does not match the allocation shows under the address sanitizer).
TEST(aligned_buffer, holds_its_size_on_a_block_boundary) {
  for (const std::size_t size :
       {std::size_t{1}, 4 * kib, 256 * kib, 1 * mib - 4 * kib, 1 * mib, 3 * mib + 1, 4 * mib}) {
    SCOPED_TRACE(size);
    const aligned_buffer buffer(size);
    ASSERT_EQ(buffer.bytes().size(), size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.bytes().data()) % direct_write_alignment, 0u);
    std::memset(buffer.bytes().data(), 0x5a, size);
    EXPECT_EQ(buffer.bytes().front(), 0x5a);
    EXPECT_EQ(buffer.bytes().back(), 0x5a);
  }
}

}  // namespace
}  // namespace zorit::platform
