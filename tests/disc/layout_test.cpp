/*
 * Pins the byte layout of the disc's on-disc records by decoding hand-built byte images and
 * comparing the resulting fields with literal values. Directory entries and volume descriptors are
 * also encoded back, so reading and writing are held to the same layout. The container header is
 * only decoded, over a patterned buffer with chosen fields written on top. No test changes
 * anything another one reads: the entry image is constant, and each descriptor image is built
 * afresh.
 */
#include "disc/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "disc/god_layout.h"

namespace zorit {
namespace {

// Every field holds bytes of its own, so a field decoded from the wrong position, in the wrong
// width or in the wrong byte order shows.
constexpr std::array<std::uint8_t, directory_entry::header_size> entry_bytes = {
    0x01, 0x02,              // left
    0x03, 0x04,              // right
    0x05, 0x06, 0x07, 0x08,  // sector
    0x09, 0x0A, 0x0B, 0x0C,  // size
    0x30,                    // attributes
    0xFE,                    // name length
};

TEST(directory_entry, decodes_each_field_from_its_own_bytes_little_endian) {
  const directory_entry entry = directory_entry::decode(entry_bytes);
  EXPECT_EQ(entry.left, 0x0201u);
  EXPECT_EQ(entry.right, 0x0403u);
  EXPECT_EQ(entry.sector, 0x08070605u);
  EXPECT_EQ(entry.size, 0x0C0B0A09u);
  EXPECT_EQ(entry.attributes, 0x30u);
  EXPECT_EQ(entry.name_length, 0xFEu);
  EXPECT_EQ(entry.encode(), entry_bytes);
}

TEST(directory_entry, only_the_directory_bit_makes_a_directory) {
  // 0xEF sets every bit but 0x10 and must not count, while 0x30 and 0xFF carry other bits beside
  // 0x10 and must. A comparison with the whole byte would therefore fail as surely as a test of
  // the wrong bit.
  const std::pair<std::uint8_t, bool> cases[] = {
      {0x00, false}, {archive_attribute, false}, {0xEF, false}, {0x10, true}, {0x30, true},
      {0xFF, true},
  };
  for (const auto& [attributes, is_directory] : cases) {
    // As an int the attributes print as a number; a std::uint8_t would stream as a character.
    SCOPED_TRACE(static_cast<int>(attributes));
    directory_entry entry;
    entry.attributes = attributes;
    EXPECT_EQ(entry.is_directory(), is_directory);
  }
}

std::array<std::uint8_t, volume_descriptor::encoded_size> descriptor_bytes() {
  std::array<std::uint8_t, volume_descriptor::encoded_size> bytes{};
  // A std::string, so that size() is 20 and leaves out the terminating zero a char array would
  // count.
  const std::string magic = "MICROSOFT*XBOX*MEDIA";
  std::copy(magic.begin(), magic.end(), bytes.begin());
  std::copy(magic.begin(), magic.end(), bytes.end() - static_cast<std::ptrdiff_t>(magic.size()));
  // The root directory's sector and size follow the head magic directly.
  const std::uint8_t fields[] = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28};
  // These land at bytes 20 to 27, the sector's four before the size's four; everything from there
  // to the tail magic stays zero.
  std::copy(std::begin(fields), std::end(fields),
            bytes.begin() + static_cast<std::ptrdiff_t>(magic.size()));
  return bytes;
}

TEST(volume_descriptor, decodes_the_root_extent_between_two_magics) {
  const auto bytes = descriptor_bytes();
  const volume_descriptor descriptor = volume_descriptor::decode(bytes);
  EXPECT_TRUE(descriptor.head_magic);
  EXPECT_TRUE(descriptor.tail_magic);
  EXPECT_EQ(descriptor.root_sector, 0x24232221u);
  EXPECT_EQ(descriptor.root_size, 0x28272625u);
  EXPECT_EQ(descriptor.encode(), bytes);
}

TEST(volume_descriptor, a_magic_differing_in_any_byte_is_absent) {
  for (std::size_t at = 0; at < volume_magic.size(); ++at) {
    SCOPED_TRACE(at);
    auto head = descriptor_bytes();
    // Both images are rebuilt on each pass, so exactly one byte is wrong at a time and the other
    // magic must still be found.
    head[at] ^= 0x20;  // upper case to lower case, '*' to '\n'
    EXPECT_FALSE(volume_descriptor::decode(head).head_magic);
    EXPECT_TRUE(volume_descriptor::decode(head).tail_magic);

    auto tail = descriptor_bytes();
    // The tail magic ends the record: `at` 0 is its first byte and `at` 19 the record's last.
    tail[volume_descriptor::encoded_size - volume_magic.size() + at] ^= 0x20;
    EXPECT_TRUE(volume_descriptor::decode(tail).head_magic);
    EXPECT_FALSE(volume_descriptor::decode(tail).tail_magic);
  }
}

TEST(volume_descriptor, encodes_a_magic_only_where_the_record_has_one) {
  const auto none = volume_descriptor{false, false, 1, 2}.encode();
  const volume_descriptor decoded = volume_descriptor::decode(none);
  EXPECT_FALSE(decoded.head_magic);
  EXPECT_FALSE(decoded.tail_magic);
  EXPECT_EQ(decoded.root_sector, 1u);
  EXPECT_EQ(decoded.root_size, 2u);
  // The low bytes of 1 and 2 are the only ones not zero, so nothing was written where either magic
  // would stand.
  EXPECT_EQ(static_cast<std::size_t>(std::count(none.begin(), none.end(), 0)),
            volume_descriptor::encoded_size - 2);
}

// Each field of a container's header from its own bytes, the 24- and 32-bit counts
// little-endian and the content type big-endian, so a wrong position, width or order shows.
TEST(god_header, decodes_each_field_from_its_own_bytes) {
  std::vector<std::uint8_t> bytes(god_header::encoded_size);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Neighbouring bytes differ by 7 modulo 256 and the pattern repeats only after 256 bytes, so a
    // digest read a few bytes off does not match.
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  const auto put = [&](std::size_t at, std::initializer_list<std::uint8_t> value) {
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(god_header::magic_at, {'L', 'I', 'V', 'E'});
  put(god_header::content_type_at, {0x00, 0x00, 0x70, 0x01});
  put(god_header::features_at, {0x41});
  // The fourth byte lies outside the 24-bit count: reading 32 bits would give 0x04030201 instead
  // of 0x030201.
  put(god_header::start_block_at, {0x01, 0x02, 0x03, 0x04});
  put(god_header::data_file_count_at, {0x05, 0x06, 0x07, 0x08});
  // A span of fixed extent does not check the vector's length, which must be exactly encoded_size,
  // as it was made above.
  const god_header header =
      god_header::decode(std::span<const std::uint8_t, god_header::encoded_size>(bytes));
  EXPECT_EQ(std::string(header.magic.begin(), header.magic.end()), "LIVE");
  EXPECT_EQ(header.content_type, 0x7001u);
  EXPECT_EQ(header.features, 0x41u);
  EXPECT_TRUE(header.enhanced_layout());
  EXPECT_EQ(header.start_block, 0x030201u);
  EXPECT_EQ(header.data_file_count, 0x08070605u);
  EXPECT_TRUE(std::equal(header.header_digest.begin(), header.header_digest.end(),
                         bytes.begin() + god_header::header_digest_at));
  EXPECT_TRUE(std::equal(header.first_master_digest.begin(), header.first_master_digest.end(),
                         bytes.begin() + god_header::first_master_digest_at));
  const auto signed_part =
      god_header::signed_part(std::span<const std::uint8_t, god_header::encoded_size>(bytes));
  // Comparing addresses shows that the signed part is a view into the caller's buffer, not a copy,
  // and runs to the header's end.
  EXPECT_EQ(signed_part.data(), bytes.data() + god_header::header_digest_from);
  EXPECT_EQ(signed_part.size(), god_header::encoded_size - god_header::header_digest_from);
}

}  // namespace
}  // namespace zorit
