// Where things lie in a Games on Demand container: the header file's record and the blocks of
// its data files. The container reader, the tests' container writer and the fuzzer share them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zorit::god {

inline constexpr std::uint64_t block_size = 4096;
inline constexpr std::uint64_t digest_size = 20;  // SHA-1

using sha1_bytes = std::array<std::uint8_t, 20>;

// The content type of a Games on Demand package, and the feature bit of the layout this tool
// does not read.
inline constexpr std::uint32_t content_type_god = 0x7000;
inline constexpr std::uint8_t enhanced_layout_bit = 0x40;

// Data files: a master hash block, then up to groups_per_file groups of one sub-hash block and
// up to data_blocks_per_group data blocks. Every file but the last is full.
inline constexpr std::uint64_t data_blocks_per_group = 0xCC;
inline constexpr std::uint64_t groups_per_file = 0xCB;
inline constexpr std::uint64_t data_blocks_per_file = data_blocks_per_group * groups_per_file;
inline constexpr std::uint64_t group_size = (1 + data_blocks_per_group) * block_size;
inline constexpr std::uint64_t full_data_file_size = block_size + groups_per_file * group_size;
static_assert(data_blocks_per_file == 0xA1C4 && full_data_file_size == 0xA290 * block_size);
// In a master block, after the digests of its file's sub-hash blocks.
inline constexpr std::size_t next_master_digest_at = groups_per_file * digest_size;

// The largest game partition a disc can hold (both layers of a DVD, 4,173,824 sectors), and so
// the most data files a container of one disc needs.
inline constexpr std::uint64_t largest_partition = 4173824ULL * 2048;
inline constexpr std::uint64_t max_data_files =
    (largest_partition + data_blocks_per_file * block_size - 1) /
    (data_blocks_per_file * block_size);

// Byte offset, within its data file, of data block `block` of that file.
constexpr std::uint64_t data_block_offset(std::uint64_t block) {
  const std::uint64_t group = block / data_blocks_per_group;
  return block_size + group * group_size + block_size +
         (block % data_blocks_per_group) * block_size;
}
// Byte offset, within its data file, of the sub-hash block of group `group`.
constexpr std::uint64_t sub_hash_offset(std::uint64_t group) {
  return block_size + group * group_size;
}
// The volume descriptor (partition sector 32, data block 16) at 0x12000 of Data0000.
static_assert(data_block_offset(16) == 0x12000);

}  // namespace zorit::god

namespace zorit {

// The container's header file, as far as the tool reads it: its magic, its own digest over the
// rest of the record, its content type and the facts about its data files. Integers are
// big-endian unless said.
struct god_header {
  static constexpr std::size_t encoded_size = 0xB000;  // the digest covers up to here
  static constexpr std::size_t magic_at = 0;           // "CON ", "LIVE" or "PIRS"
  static constexpr std::size_t magic_size = 4;
  static constexpr std::size_t header_digest_at = 0x32C;  // SHA-1 of [header_digest_from, end)
  static constexpr std::size_t header_digest_from = 0x344;
  static constexpr std::size_t content_type_at = 0x344;
  static constexpr std::size_t first_master_digest_at = 0x37D;  // of Data0000's master block
  static constexpr std::size_t features_at = 0x391;
  static constexpr std::size_t start_block_at = 0x395;      // 24 bits, little-endian
  static constexpr std::size_t data_file_count_at = 0x3A0;  // 32 bits, little-endian
  // The title the container holds, as its dashboard shows it: UTF-16 big-endian, up to the first
  // NUL or the field's end. Read only to name the folder an import is offered.
  static constexpr std::size_t title_name_at = 0x1691;
  static constexpr std::size_t title_name_size = 0x80;

  std::array<std::uint8_t, magic_size> magic{};
  god::sha1_bytes header_digest{};
  std::uint32_t content_type = 0;
  god::sha1_bytes first_master_digest{};
  std::uint8_t features = 0;
  std::uint32_t start_block = 0;
  std::uint32_t data_file_count = 0;

  bool enhanced_layout() const { return (features & god::enhanced_layout_bit) != 0; }
  // The part of the record that header_digest covers.
  static std::span<const std::uint8_t> signed_part(
      std::span<const std::uint8_t, encoded_size> bytes) {
    return bytes.subspan(header_digest_from);
  }

  static god_header decode(std::span<const std::uint8_t, encoded_size> bytes);
};
static_assert(god_header::magic_at + god_header::magic_size <= god_header::header_digest_at);
static_assert(god_header::header_digest_at + god::digest_size <= god_header::header_digest_from);
static_assert(god_header::data_file_count_at + 4 <= god_header::encoded_size);
static_assert(god_header::title_name_at + god_header::title_name_size <= god_header::encoded_size);

}  // namespace zorit
