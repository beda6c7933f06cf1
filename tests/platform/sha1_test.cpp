#include "platform/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/disc/image_builder.h"

namespace zorit {
namespace {

std::string hex(const platform::sha1_digest_bytes& digest) {
  constexpr const char* alphabet = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : digest) {
    text.push_back(alphabet[byte >> 4]);
    text.push_back(alphabet[byte & 0x0F]);
  }
  return text;
}

std::vector<std::uint8_t> text_bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The FIPS 180 examples: one block, the empty message, a message whose padding spills into a
// second block, a two-block message and one of a million bytes. One hasher serves them all in
// turn, so nothing of one digest may leak into the next.
TEST(sha1, fips_180_examples_with_one_hasher_and_alone) {
  struct example {
    const char* name;
    std::string message;
    const char* digest;
  };
  const example examples[] = {
      {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"896 bits",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {"one million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  platform::sha1_hasher hasher;
  for (const example& e : examples) {
    SCOPED_TRACE(e.name);
    std::error_code error;
    EXPECT_EQ(hex(hasher.digest(text_bytes(e.message), error)), e.digest);
    EXPECT_FALSE(error);
    EXPECT_EQ(hex(platform::sha1_digest(text_bytes(e.message), error)), e.digest);
    EXPECT_FALSE(error);
  }
}

TEST(sha1, hashes_exactly_the_view) {
  const std::vector<std::uint8_t> buffer = text_bytes("xabcx");
  std::error_code error;
  EXPECT_EQ(hex(platform::sha1_digest(std::span<const std::uint8_t>(buffer).subspan(1, 3), error)),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_FALSE(error);
}

// A moved hasher keeps working where it went.
TEST(sha1, a_moved_hasher_goes_on) {
  platform::sha1_hasher first;
  platform::sha1_hasher second = std::move(first);
  std::error_code error;
  EXPECT_EQ(hex(second.digest(text_bytes("abc"), error)),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_FALSE(error);
}

}  // namespace
}  // namespace zorit
