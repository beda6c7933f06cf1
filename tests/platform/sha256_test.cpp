// The platform's SHA-256 (OpenSSL on Linux, CNG on Windows) against the FIPS 180-4 examples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "verify/sha256.h"

namespace zorit {
namespace {

std::string digest_of(const std::string& text) {
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  return sha256_hex(bytes);
}

TEST(platform_sha256_test, known_digests) {
  struct example {
    std::string input;
    std::string digest;
  };
  const std::vector<example> examples = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [input, digest] : examples) {
    // Cut to 60 characters so that a failure does not print the million-letter message whole;
    // substr accepts a count beyond the end, so "abc" and "" pass too.
    SCOPED_TRACE(input.substr(0, 60));
    EXPECT_EQ(digest_of(input), digest);
  }
}

TEST(platform_sha256_test, hashes_exactly_the_bytes_of_the_view) {
  const std::string text = "xxabcxx";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // Offset 2 and length 3 pick "abc" out of "xxabcxx": reading from the buffer's start or on to
  // its end would give another digest.
  EXPECT_EQ(sha256_hex(std::span<const std::uint8_t>(bytes).subspan(2, 3)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Offset 7 is the buffer's size, still valid for subspan, and gives an empty view, which must
  // hash as the empty message.
  EXPECT_EQ(sha256_hex(std::span<const std::uint8_t>(bytes).subspan(7, 0)),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace zorit
