// Where things lie in a Games on Demand container: the header file's fields and the blocks of
// its data files. The container reader, the tests' container writer and the fuzzer share them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorit::god {

inline constexpr std::uint64_t block_size = 4096;
inline constexpr std::uint64_t digest_size = 20;  // SHA-1

// Header file fields (big-endian unless said).
inline constexpr std::size_t header_size = 0xB000;  // the digest covers up to here
inline constexpr std::size_t content_type_at = 0x344;
inline constexpr std::uint32_t content_type_god = 0x7000;
inline constexpr std::size_t header_digest_at = 0x32C;  // SHA-1 of [0x344, 0xB000)
inline constexpr std::size_t header_digest_from = 0x344;
inline constexpr std::size_t first_master_digest_at = 0x37D;  // SHA-1 of Data0000's master block
inline constexpr std::size_t features_at = 0x391;
inline constexpr std::uint8_t enhanced_layout_bit = 0x40;
inline constexpr std::size_t start_block_at = 0x395;      // 24 bits, little-endian
inline constexpr std::size_t data_file_count_at = 0x3A0;  // 32 bits, little-endian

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
