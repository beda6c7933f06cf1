// An opened Xbox disc image: finds the XDVDFS game partition at one of five candidate
// offsets (game_partition.h) and serves byte ranges of the image with bounds checks. It reads
// only the one byte source it is given (an image file opened once, a container's partition, or
// memory), so its size and every byte come from one place; nothing in the record changes after
// opening.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "disc/byte_source.h"
#include "disc/layout.h"

namespace zorit {

class disc_image {
 public:
  // The disc at `path`, as open_disc_source (disc_source.h) decides it: an image file or a
  // container. Raises what that raises (for the file: the "file_size" file_system_error, also
  // for a FIFO, device or anything else that is neither a regular file nor a folder, which opens
  // empty and so has no partition; for a container: "Damaged Games on Demand container",
  // "Unsupported Games on Demand container layout", the "file_size" file_system_error naming its
  // data folder or a data file, "Cannot initialize SHA-1" or "SHA-1 calculation failed"), then what
  // the constructor below raises.
  explicit disc_image(const std::filesystem::path& path);
  // The image served by `source`. Raises "Damaged XDVDFS descriptor" or
  // "No Xbox game partition found in this image", or the source's failure to read a descriptor
  // ("Short disc read", "Damaged Games on Demand container").
  explicit disc_image(std::unique_ptr<byte_source> source);

  // Exactly `length` bytes from absolute byte `offset` of the image. Raises
  // "Disc extent outside image" past `image_size()`, and the source's failure when it cannot
  // deliver them: "Short disc read", or a container's "Damaged Games on Demand container".
  std::vector<std::uint8_t> read_extent(std::uint64_t offset, std::uint64_t length) const;

  // Raises "Disc extent outside image" unless `length` bytes from `offset` lie inside
  // `image_size()`; reads nothing.
  void check_extent(std::uint64_t offset, std::uint64_t length) const;

  // The image's bytes, for reads beyond read_extent (the import's copy).
  const byte_source& source() const { return *source_; }
  std::uint64_t image_size() const { return source_->size(); }
  std::uint64_t partition_base() const { return partition_base_; }
  std::uint32_t root_directory_sector() const { return root_directory_sector_; }
  std::uint32_t root_directory_size() const { return root_directory_size_; }

 private:
  std::unique_ptr<byte_source> source_;
  std::uint64_t partition_base_ = 0;
  std::uint32_t root_directory_sector_ = 0;
  std::uint32_t root_directory_size_ = 0;
};

}  // namespace zorit
