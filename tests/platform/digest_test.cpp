#include "platform/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/disc/image_builder.h"
#include "support/examples/digest_examples.h"

namespace zorit {
namespace {

std::string hex(std::span<const std::uint8_t> digest) {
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

// The FIPS 180 examples (one block, the empty message, a message whose padding spills into a
// second block, a two-block message and one of a million bytes), shared with the SHA-256 tests.
// One hasher serves them all in turn, so nothing of one digest may leak into the next.
TEST(sha1, fips_180_examples_with_one_hasher_and_alone) {
  platform::sha1_hasher hasher;
  for (const test::digest_example& e : test::fips_180_examples()) {
    SCOPED_TRACE(e.name);
    std::error_code error;
    EXPECT_EQ(hex(hasher.digest(text_bytes(e.message), error)), e.sha1);
    EXPECT_FALSE(error);
    EXPECT_EQ(hex(platform::sha1_hasher().digest(text_bytes(e.message), error)), e.sha1);
    EXPECT_FALSE(error);
  }
}

TEST(sha1, hashes_exactly_the_view) {
  const std::vector<std::uint8_t> buffer = text_bytes("xabcx");
  std::error_code error;
  EXPECT_EQ(hex(platform::sha1_hasher().digest(std::span<const std::uint8_t>(buffer).subspan(1, 3),
                                               error)),
            test::fips_180_example("abc").sha1);
  EXPECT_FALSE(error);
}

// A moved hasher keeps working where it went.
TEST(sha1, a_moved_hasher_goes_on) {
  platform::sha1_hasher first;
  platform::sha1_hasher second = std::move(first);
  std::error_code error;
  EXPECT_EQ(hex(second.digest(text_bytes("abc"), error)), test::fips_180_example("abc").sha1);
  EXPECT_FALSE(error);
}

// The FIPS 180 examples short enough to be cut at every place: the empty message, one block,
// a message whose padding spills into a second block and two blocks.
std::vector<test::digest_example> piece_examples() {
  std::vector<test::digest_example> examples;
  for (const test::digest_example& e : test::fips_180_examples()) {
    if (e.message.size() <= 128) {
      examples.push_back(e);
    }
  }
  return examples;
}

// The message fed in pieces cut at every place, an empty piece among them, gives the digest of
// the whole; one hasher serves every cut and every message in turn, so nothing of one digest may
// leak into the next, and a digest of bytes alone may follow the pieces.
TEST(hasher, pieces_give_the_digest_of_the_whole_one_digest_after_the_other) {
  for (const auto algorithm :
       {platform::digest_algorithm::sha1, platform::digest_algorithm::sha256}) {
    const bool sha1 = algorithm == platform::digest_algorithm::sha1;
    platform::hasher hasher(algorithm);
    std::vector<std::uint8_t> out(sha1 ? 20 : 32);
    for (const test::digest_example& e : piece_examples()) {
      const std::vector<std::uint8_t> bytes = text_bytes(e.message);
      const std::span<const std::uint8_t> message(bytes);
      for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        SCOPED_TRACE(e.message + " cut at " + std::to_string(cut) + (sha1 ? " sha1" : " sha256"));
        hasher.update(message.first(cut));
        hasher.update({});
        hasher.update(message.subspan(cut));
        std::error_code error;
        hasher.finish(out, error);
        EXPECT_FALSE(error);
        EXPECT_EQ(hex(out), sha1 ? e.sha1 : e.sha256);
        hasher.digest(message, out, error);
        EXPECT_FALSE(error);
        EXPECT_EQ(hex(out), sha1 ? e.sha1 : e.sha256);
      }
    }
  }
}

// The stream that the copy's proof and the folder's check use: digests come back as values, one
// after the other.
TEST(hasher, a_sha256_stream_starts_each_digest_afresh) {
  platform::sha256_stream stream;
  std::error_code error;
  for (int round = 0; round < 2; ++round) {
    for (const test::digest_example& e : piece_examples()) {
      SCOPED_TRACE(e.message);
      stream.update(text_bytes(e.message));
      EXPECT_EQ(hex(stream.finish(error)), e.sha256);
      EXPECT_FALSE(error);
    }
  }
}

}  // namespace
}  // namespace zorit
