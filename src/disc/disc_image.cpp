#include "disc/disc_image.h"

#include <stdexcept>

#include "disc/coding.h"
#include "disc/god_container.h"
#include "disc/layout.h"
#include "disc/messages.h"

namespace zorit {

disc_image::disc_image(std::filesystem::path path) : disc_image(open_image_file(path), path) {}

disc_image::disc_image(std::unique_ptr<byte_source> source, std::filesystem::path path)
    : image_path_(std::move(path)), source_(std::move(source)) {
  const auto find_partition = [&] {
    constexpr std::uint64_t descriptor_size = volume_descriptor::encoded_size;
    for (const std::uint64_t candidate : game_partition_offsets) {
      if (candidate + descriptor_offset + descriptor_size > image_size()) {
        continue;
      }
      const auto bytes = read_extent(candidate + descriptor_offset, descriptor_size);
      const volume_descriptor descriptor =
          volume_descriptor::decode(checked_record<descriptor_size>(bytes, 0));
      if (!descriptor.head_magic) {
        continue;
      }
      if (!descriptor.tail_magic) {
        throw std::runtime_error(disc_messages::damaged_descriptor);
      }
      partition_base_ = candidate;
      root_directory_sector_ = descriptor.root_sector;
      root_directory_size_ = descriptor.root_size;
      return true;
    }
    return false;
  };
  if (find_partition()) {
    return;
  }
  // A Games on Demand container's header file holds no partition: the container beside it
  // serves the partition itself, from its base. Only a file can have a container beside it.
  if (source_->file() && is_god_header(*source_)) {
    source_ = open_god_container(*source_, *god_data_folder(image_path_));
    if (find_partition()) {
      return;
    }
  }
  throw std::runtime_error(disc_messages::no_partition);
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
  check_extent(offset, length);
  if (length == 0) {
    return {};
  }
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length));
  source_->read(offset, buffer);
  return buffer;
}

}  // namespace zorit
