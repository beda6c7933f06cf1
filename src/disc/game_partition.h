// The partition scan: which of the candidate offsets of an image holds the XDVDFS game
// partition, told by its volume descriptor's magic, and where that partition's root directory
// lies. It reads the descriptors only.
#pragma once

#include <cstdint>
#include <optional>

#include "disc/byte_source.h"

namespace zorit {

struct game_partition {
  std::uint64_t base = 0;  // the partition's first byte in the image
  std::uint32_t root_directory_sector = 0;
  std::uint32_t root_directory_size = 0;
};

// The first candidate (game_partition_offsets, in order) whose descriptor fits in `source` and
// starts with the magic; none when no candidate does. Raises "Damaged XDVDFS descriptor" when
// that descriptor's trailing magic is not there, or the source's read failure.
std::optional<game_partition> find_game_partition(const byte_source& source);

}  // namespace zorit
