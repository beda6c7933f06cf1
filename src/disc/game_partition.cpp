/*
 * Probes an image at the known partition offsets, reading one 2,048-byte descriptor per probe and
 * decoding it with volume_descriptor::decode; the first head magic found settles the scan, by a
 * result or by a throw.
 */
#include "disc/game_partition.h"

#include <array>
#include <stdexcept>

#include "disc/layout.h"
#include "disc/messages.h"

namespace zorit {

std::optional<game_partition> find_game_partition(const byte_source& source) {
  constexpr std::uint64_t descriptor_size = volume_descriptor::encoded_size;
  for (const std::uint64_t candidate : game_partition_offsets) {
    // An image under 67,584 bytes (65,536 + 2,048) fails even at candidate 0, so nothing is read
    // from it.
    if (candidate + descriptor_offset + descriptor_size > source.size()) {
      continue;
    }
    std::array<std::uint8_t, descriptor_size> bytes{};
    source.read(candidate + descriptor_offset, bytes);
    const volume_descriptor descriptor = volume_descriptor::decode(bytes);
    if (!descriptor.head_magic) {
      continue;
    }
    if (!descriptor.tail_magic) {
      throw std::runtime_error(disc_messages::damaged_descriptor);
    }
    return game_partition{candidate, descriptor.root_sector, descriptor.root_size};
  }
  return std::nullopt;
}

}  // namespace zorit
