// The XDVDFS format as this tool reads it, in one place: where a game partition and its volume
// descriptor lie, the two records the disc stores (the volume descriptor and the directory
// entry) with their encoded sizes and field positions, and the format's own limits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zorit {

inline constexpr std::uint64_t sector_size = 2048;
// Where a game partition may start in an image; the partition scan tries them in this order.
inline constexpr std::array<std::uint64_t, 5> game_partition_offsets = {0x0, 0xFB20, 0x20600,
                                                                        0x2080000, 0xFD90000};
// The volume descriptor fills sector 32 of the partition.
inline constexpr std::uint64_t descriptor_sector = 32;
inline constexpr std::uint64_t descriptor_offset = descriptor_sector * sector_size;
inline constexpr std::string_view volume_magic = "MICROSOFT*XBOX*MEDIA";

// A directory entry whose attributes have this bit is a directory; the walk reads no other
// bit. Files commonly carry the archive bit, as the test images' files do.
inline constexpr std::uint8_t directory_attribute = 0x10;
inline constexpr std::uint8_t archive_attribute = 0x20;
// A name's length is one byte, and a name is never empty.
inline constexpr std::size_t max_name_length = 255;
// The links between the entries of a directory extent are 16-bit counts of 4-byte units from
// the extent's start, so no entry starts past 262,140.
inline constexpr std::uint32_t node_offset_scale = 4;
inline constexpr std::uint32_t max_node_offset = 0xFFFF * node_offset_scale;

// The sector that holds a partition's volume descriptor: the magic at its head and at its
// tail, and the root directory's extent between.
struct volume_descriptor {
  static constexpr std::size_t encoded_size = sector_size;
  static constexpr std::size_t head_magic_at = 0;
  static constexpr std::size_t root_sector_at = 20;
  static constexpr std::size_t root_size_at = 24;
  static constexpr std::size_t tail_magic_at = 2028;

  bool head_magic = false;  // whether the magic stands there, exactly, in upper case
  bool tail_magic = false;
  std::uint32_t root_sector = 0;  // partition sector of the root directory's extent
  std::uint32_t root_size = 0;    // its size in bytes; 0 for an empty disc

  static volume_descriptor decode(std::span<const std::uint8_t, encoded_size> bytes);
  // Zeros but for the fields; the magic only where the record says it stands.
  std::array<std::uint8_t, encoded_size> encode() const;
};

// One entry of a directory extent (a node of the extent's binary tree): this header, then
// `name_length` bytes of name.
struct directory_entry {
  static constexpr std::size_t header_size = 14;
  static constexpr std::size_t left_at = 0;
  static constexpr std::size_t right_at = 2;
  static constexpr std::size_t sector_at = 4;
  static constexpr std::size_t size_at = 8;
  static constexpr std::size_t attributes_at = 12;
  static constexpr std::size_t name_length_at = 13;
  static constexpr std::size_t name_at = header_size;

  std::uint16_t left = 0;    // links to other entries of the extent, in node_offset_scale units;
  std::uint16_t right = 0;   // 0 links nowhere
  std::uint32_t sector = 0;  // partition sector of the entry's data or extent
  std::uint32_t size = 0;    // its size in bytes
  std::uint8_t attributes = 0;
  std::uint8_t name_length = 0;

  bool is_directory() const { return (attributes & directory_attribute) != 0; }

  static directory_entry decode(std::span<const std::uint8_t, header_size> bytes);
  std::array<std::uint8_t, header_size> encode() const;
};

static_assert(volume_descriptor::head_magic_at + volume_magic.size() <=
              volume_descriptor::root_sector_at);
static_assert(volume_descriptor::root_size_at + 4 <= volume_descriptor::tail_magic_at);
static_assert(volume_descriptor::tail_magic_at + volume_magic.size() ==
              volume_descriptor::encoded_size);
static_assert(directory_entry::name_length_at + 1 == directory_entry::header_size);
// Any entry a link can reach, whole, lies in the first max_node_offset + this many bytes.
inline constexpr std::uint32_t max_entry_size = directory_entry::header_size + max_name_length;

}  // namespace zorit
