#include "verify/sha256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/disc/demo_disc.h"
#include "support/examples/digest_examples.h"
#include "support/host/probe.h"
#include "support/host/temp_dir.h"

namespace zorit {
namespace {

std::vector<std::uint8_t> text_bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The examples of FIPS 180-4 (and its companion example document), shared with the platform's
// digest tests: one block, the empty message, a message whose padding spills into a second
// block, a two-block message and one that spans 15,625 blocks.
TEST(sha256, fips_180_4_examples) {
  for (const test::digest_example& e : test::fips_180_examples()) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(sha256_hex(test::message_bytes(e)), e.sha256);
  }
}

// Only the bytes of the view count, wherever it starts: a view one byte into a buffer, with
// other bytes on both sides, hashes as "abc".
TEST(sha256, hashes_exactly_the_view) {
  const std::vector<std::uint8_t> buffer = text_bytes("xabcx");
  EXPECT_EQ(sha256_hex(std::span<const std::uint8_t>(buffer).subspan(1, 3)),
            test::fips_180_example("abc").sha256);
  EXPECT_EQ(sha256_hex(std::span<const std::uint8_t>(buffer).subspan(5, 0)),
            test::fips_180_example("empty").sha256);
}

// The demo executable's digest was computed with sha256sum on Linux and committed; it is the
// build's default accepted digest, and on Windows it stands in for a reference tool.
TEST(sha256, demo_executable_has_the_committed_digest) {
  const auto executable = test::demo_executable();
  EXPECT_EQ(executable.size(), 1048576U);
  EXPECT_EQ(sha256_hex(executable),
            "ac78dc244cc2c24c865c98c129669d94bdbf24cef406e396218cd21cbd39a497");
  EXPECT_EQ(test::demo_executable_identity().digest,
            "ac78dc244cc2c24c865c98c129669d94bdbf24cef406e396218cd21cbd39a497");
  EXPECT_EQ(test::demo_executable_identity().size, 1048576U);
}

TEST(sha256, agrees_with_sha256sum_on_files) {
  const test::temp_dir dir;
  // Sizes around the 64-byte block and the 56-byte padding boundary, and a large odd one.
  for (const std::size_t size : {std::size_t{0}, std::size_t{55}, std::size_t{56}, std::size_t{64},
                                 std::size_t{3 * 1048576 + 17}}) {
    SCOPED_TRACE(size);
    const auto content = test::pseudo_random_bytes(size + 1, size);
    const auto file = dir / ("sample-" + std::to_string(size));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
    const auto reference = test::sha256sum_of(file);
    if (!reference) {
      GTEST_SKIP() << "no sha256sum on this platform; the committed demo digest covers it";
    }
    EXPECT_EQ(sha256_hex(content), *reference);
  }
}

TEST(sha256_digest_matches, needs_all_64_characters_equal_in_case) {
  const std::string expected = "ac78dc244cc2c24c865c98c129669d94bdbf24cef406e396218cd21cbd39a497";
  struct comparison {
    const char* name;
    std::string digest;
    std::string expected;
    bool matches;
  };
  const comparison comparisons[] = {
      {"equal", expected, expected, true},
      {"upper case", "AC78DC244CC2C24C865C98C129669D94BDBF24CEF406E396218CD21CBD39A497", expected,
       false},
      {"one letter upper case", "Ac78dc244cc2c24c865c98c129669d94bdbf24cef406e396218cd21cbd39a497",
       expected, false},
      {"last character differs", "ac78dc244cc2c24c865c98c129669d94bdbf24cef406e396218cd21cbd39a496",
       expected, false},
      {"63 characters", expected.substr(0, 63), expected, false},
      {"65 characters", expected + "7", expected, false},
      {"empty", "", expected, false},
      {"equal but short", "ac78", "ac78", false},
      {"equal but long", expected + "0", expected + "0", false},
  };
  for (const comparison& c : comparisons) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(digest_matches(c.digest, c.expected), c.matches);
  }
}

}  // namespace
}  // namespace zorit
