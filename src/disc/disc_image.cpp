/*
 * Opening finds the game partition in the byte source and keeps its base and root directory
 * position, or throws, so no object exists without a partition. Later reads take absolute image
 * offsets, not offsets from the partition. They pass the bounds check before the source is asked
 * for bytes.
 */
#include "disc/disc_image.h"

#include <optional>
#include <stdexcept>

#include "disc/disc_source.h"
#include "disc/game_partition.h"
#include "disc/messages.h"

namespace zorit {

disc_image::disc_image(const std::filesystem::path& path) : disc_image(open_disc_source(path)) {}

disc_image::disc_image(std::unique_ptr<byte_source> source) : source_(std::move(source)) {
  const std::optional<game_partition> partition = find_game_partition(*source_);
  if (!partition) {
    throw std::runtime_error(disc_messages::no_partition);
  }
  partition_base_ = partition->base;
  root_directory_sector_ = partition->root_directory_sector;
  root_directory_size_ = partition->root_directory_size;
}

void disc_image::check_extent(std::uint64_t offset, std::uint64_t length) const {
  // Compares with the bytes left after `offset`, so that no sum can overflow.
  const std::uint64_t size = image_size();
  if (offset > size || length > size - offset) {
    throw std::runtime_error(disc_messages::extent_outside_image);
  }
}

std::vector<std::uint8_t> disc_image::read_extent(std::uint64_t offset,
                                                  std::uint64_t length) const {
  // Runs before the buffer is allocated, so a length past the image's end throws instead of
  // requesting that much memory. An empty extent too must start no later than the image's end.
  check_extent(offset, length);
  if (length == 0) {
    return {};
  }
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length));
  source_->read(offset, buffer);
  return buffer;
}

}  // namespace zorit
