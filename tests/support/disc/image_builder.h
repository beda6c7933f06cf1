// Test support: writes well-formed XDVDFS disc images of any tree at any of the five partition
// offsets, as files or as byte sources held in memory, and lets a test change any byte or field
// afterwards. Tests, fuzz seeds and benchmarks all build their images with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "disc/byte_source.h"
#include "disc/layout.h"

namespace zorit::test {

using bytes = std::vector<std::uint8_t>;

// Fills `out` with the content bytes that start at `offset` within the file.
using content_fill = std::function<void(std::uint64_t offset, std::span<std::uint8_t> out)>;

// How the node tree of each directory extent is shaped. Images in the wild use all of them.
enum class node_layout {
  balanced,    // a balanced binary search tree, the root in the middle
  right_list,  // a linked list hanging off right links
  left_list,   // a linked list hanging off left links
};

// In which order the files' data follows the directory extents in the image.
enum class data_order {
  by_directory,  // directory by directory, breadth first, each one's files by name
  path_order,    // in the order of the files' paths (the tree in pre-order, entries by name),
                 // the order in which an import reads them
};

// Where an entry lies in the built image: its directory node and its data (absolute offsets).
struct entry_location {
  std::uint64_t node = 0;  // the node's first byte
  std::uint32_t sector = 0;
  std::uint32_t size = 0;
  std::uint64_t data = 0;  // partition base + sector * sector_size
};

class built_image {
 public:
  std::uint64_t size() const { return size_; }
  std::uint64_t partition_base() const { return partition_base_; }
  std::uint64_t descriptor() const { return partition_base_ + descriptor_offset; }
  std::uint64_t sector_offset(std::uint32_t sector) const {
    return partition_base_ + std::uint64_t{sector} * sector_size;
  }

  // The entry at a "/"-separated disc path; throws std::out_of_range for an unknown path.
  const entry_location& entry(const std::string& path) const { return entries_.at(path); }
  // The root directory extent, as the descriptor names it.
  const entry_location& root() const { return root_; }

  // Overwrites bytes; writing past the end grows the image.
  void patch(std::uint64_t offset, const bytes& data);
  void patch_u8(std::uint64_t offset, std::uint8_t value) { patch(offset, {value}); }
  void patch_u16(std::uint64_t offset, std::uint16_t value);
  void patch_u32(std::uint64_t offset, std::uint32_t value);
  // Appends `data` at the next free sector and returns that sector.
  std::uint32_t append_sectors(const bytes& data);
  // Cuts the image short or grows it with zeros.
  void resize(std::uint64_t size) { size_ = size; }
  // Points the volume descriptor at another root directory extent.
  void set_root(std::uint32_t sector, std::uint32_t size);

  // `length` bytes of the image from `offset`; bytes past its end read as zero.
  bytes read(std::uint64_t offset, std::size_t length) const;
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const;

  void write(const std::filesystem::path& path) const;
  bytes to_bytes() const;  // only for images small enough to hold in memory
  // A copy of the image as the disc layer's byte source. It keeps the regions, not a flat
  // copy, so an image at any partition offset costs only the bytes it holds.
  std::unique_ptr<byte_source> source() const;

 private:
  friend class image_builder;
  struct region {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bytes data;         // used when fill is empty
    content_fill fill;  // large generated content
  };
  void copy_region(const region& r, std::uint64_t from, std::span<std::uint8_t> out) const;

  std::vector<region> regions_;  // later regions overwrite earlier ones
  std::map<std::string, entry_location> entries_;
  entry_location root_;
  std::uint64_t size_ = 0;
  std::uint64_t partition_base_ = 0;
};

class image_builder {
 public:
  // Adds a file at a "/"-separated path; missing parent directories are added too.
  image_builder& file(const std::string& path, bytes content);
  image_builder& file(const std::string& path, std::uint64_t size, content_fill fill);
  // Adds a directory (possibly empty).
  image_builder& directory(const std::string& path);

  image_builder& partition_offset(std::uint64_t offset);
  image_builder& layout(node_layout shape);
  image_builder& order(data_order files);
  image_builder& filler(std::uint8_t byte);  // between nodes and after the last one

  built_image build() const;

 private:
  struct node {
    bool is_directory = false;
    std::uint64_t size = 0;
    bytes content;
    content_fill fill;
    std::map<std::string, node> children;
  };
  node& ensure_directory(const std::string& path);

  node root_{true, 0, {}, {}, {}};
  std::uint64_t partition_offset_ = 0;
  node_layout layout_ = node_layout::balanced;
  data_order order_ = data_order::by_directory;
  std::uint8_t filler_ = 0xFF;
};

// Bytes of a directory node as the disc stores it.
bytes encode_node(std::uint16_t left, std::uint16_t right, std::uint32_t sector, std::uint32_t size,
                  std::uint8_t attributes, const std::string& name);
// A well-formed volume descriptor naming the given root directory extent.
bytes encode_descriptor(std::uint32_t root_sector, std::uint32_t root_size);

// A deterministic pseudo-random byte stream, for file content.
content_fill pseudo_random_content(std::uint64_t seed);
bytes pseudo_random_bytes(std::uint64_t seed, std::size_t size);

}  // namespace zorit::test
