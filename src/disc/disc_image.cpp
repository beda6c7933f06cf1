#include "disc/disc_image.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "disc/coding.h"
#include "disc/god_container.h"

namespace zorit {
namespace {

constexpr std::string_view volume_magic = "MICROSOFT*XBOX*MEDIA";
constexpr std::uint64_t descriptor_size = 2048;
constexpr std::size_t trailing_magic_offset = 2028;

bool has_magic_at(const std::vector<std::uint8_t>& descriptor, std::size_t at) {
  const auto bytes = checked_bytes(descriptor, at, volume_magic.size());
  return std::equal(
      bytes.begin(), bytes.end(), volume_magic.begin(),
      [](std::uint8_t byte, char expected) { return byte == static_cast<std::uint8_t>(expected); });
}

}  // namespace

disc_image::disc_image(std::filesystem::path path) : disc_image(open_image_file(path), path) {}

disc_image::disc_image(std::unique_ptr<byte_source> source, std::filesystem::path path)
    : image_path_(std::move(path)), source_(std::move(source)) {
  const auto find_partition = [&] {
    for (const std::uint64_t candidate : game_partition_offsets) {
      if (candidate + descriptor_offset + descriptor_size > image_size()) {
        continue;
      }
      const auto descriptor = read_extent(candidate + descriptor_offset, descriptor_size);
      if (!has_magic_at(descriptor, 0)) {
        continue;
      }
      if (!has_magic_at(descriptor, trailing_magic_offset)) {
        throw std::runtime_error("Damaged XDVDFS descriptor");
      }
      partition_base_ = candidate;
      root_directory_sector_ = decode_u32le(descriptor, 20);
      root_directory_size_ = decode_u32le(descriptor, 24);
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
  throw std::runtime_error("No Xbox game partition found in this image");
}

void disc_image::check_extent(std::uint64_t offset, std::uint64_t length) const {
  // Compares with the bytes left after `offset`, so that no sum can overflow.
  const std::uint64_t size = image_size();
  if (offset > size || length > size - offset) {
    throw std::runtime_error("Disc extent outside image");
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
