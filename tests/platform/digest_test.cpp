#include "platform/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct example {
  std::string message;
  const char* sha1;
  const char* sha256;
};

// FIPS 180 examples: the empty message, one block, and two blocks.
const example examples[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

// The message fed in pieces cut at every place, an empty piece among them, gives the digest of
// the whole; one hasher serves every cut and every message in turn, so nothing of one digest may
// leak into the next, and a digest of bytes alone may follow the pieces.
TEST(hasher, pieces_give_the_digest_of_the_whole_one_digest_after_the_other) {
  for (const auto algorithm :
       {platform::digest_algorithm::sha1, platform::digest_algorithm::sha256}) {
    const bool sha1 = algorithm == platform::digest_algorithm::sha1;
    platform::hasher hasher(algorithm);
    std::vector<std::uint8_t> out(sha1 ? 20 : 32);
    for (const example& e : examples) {
      const std::span<const std::uint8_t> message = bytes_of(e.message);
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
    for (const example& e : examples) {
      SCOPED_TRACE(e.message);
      stream.update(bytes_of(e.message));
      EXPECT_EQ(hex(stream.finish(error)), e.sha256);
      EXPECT_FALSE(error);
    }
  }
}

}  // namespace
}  // namespace zorit
