// An opened Xbox disc image: finds the XDVDFS game partition at one of five candidate
// offsets and serves byte ranges of the image with bounds checks. It reads only its one byte
// source (an image file opened once, or memory), so its size and every byte come from one
// place; nothing in the record changes after opening.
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
  // Raises the "file_size" file_system_error (also for a FIFO, device or anything else that
  // is not a regular file or a folder; a folder has no partition), or "Damaged XDVDFS
  // descriptor" or "No Xbox game partition found in this image".
  explicit disc_image(std::filesystem::path path);
  // The image served by `source`; `path` only names it. Raises the same failures but the first.
  disc_image(std::unique_ptr<byte_source> source, std::filesystem::path path);

  // Exactly `length` bytes from absolute byte `offset` of the image. Raises
  // "Disc extent outside image" past `image_size()` and "Short disc read" when the file
  // cannot deliver them.
  std::vector<std::uint8_t> read_extent(std::uint64_t offset, std::uint64_t length) const;

  // Raises "Disc extent outside image" unless `length` bytes from `offset` lie inside
  // `image_size()`; reads nothing.
  void check_extent(std::uint64_t offset, std::uint64_t length) const;

  const std::filesystem::path& image_path() const { return image_path_; }
  // The image's bytes, for reads beyond read_extent (the import's copy).
  const byte_source& source() const { return *source_; }
  std::uint64_t image_size() const { return source_->size(); }
  std::uint64_t partition_base() const { return partition_base_; }
  std::uint32_t root_directory_sector() const { return root_directory_sector_; }
  std::uint32_t root_directory_size() const { return root_directory_size_; }

 private:
  std::filesystem::path image_path_;
  std::unique_ptr<byte_source> source_;
  std::uint64_t partition_base_ = 0;
  std::uint32_t root_directory_sector_ = 0;
  std::uint32_t root_directory_size_ = 0;
};

}  // namespace zorit
