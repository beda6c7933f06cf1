/*
 * Two explicit stacks drive the walk: one of directories still to read, and within each directory
 * one of tree nodes still to decode. Each accepted entry passes through one set of folded paths
 * shared by the whole disc, then either queues a directory or becomes a file record. Files come
 * out in stack order, so list_files sorts them before turning their generic paths into native
 * ones.
 */
#include "disc/file_list.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include "disc/coding.h"
#include "disc/entry_name.h"

namespace zorit {
namespace {

// Bytes before the name: left link at 0, right link at 2, start sector at 4, size at 8, attributes
// at 12, name length at 13.
constexpr std::size_t entry_header_size = 14;
constexpr std::uint8_t directory_attribute = 0x10;

struct pending_directory {
  std::uint32_t sector = 0;
  std::uint32_t size = 0;
  std::string path;  // generic form, "/" between components
};

struct listed_file {
  std::string path;  // generic form
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

void fold_case(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
}

class walk {
 public:
  explicit walk(const disc_image& image) : image_(image) {}

  std::vector<listed_file> run() {
    pending_.push_back({image_.root_directory_sector(), image_.root_directory_size(), {}});
    while (!pending_.empty()) {
      // Moved out before the pop because walk_extent pushes onto pending_, which could invalidate
      // a reference into it.
      pending_directory directory = std::move(pending_.back());
      pending_.pop_back();
      if (directory.size == 0) {
        continue;
      }
      if (directory.size < min_directory_size || directory.size > max_directory_size) {
        throw std::runtime_error("Invalid directory size");
      }
      // Empty directories were skipped above, so several of them may share a sector; two non-empty
      // ones may not.
      if (!visited_sectors_.insert(directory.sector).second) {
        throw std::runtime_error("Directory cycle or alias");
      }
      const auto extent = image_.read_extent(
          image_.partition_base() + std::uint64_t{directory.sector} * sector_size, directory.size);
      walk_extent(extent, directory.path);
    }
    return std::move(files_);
  }

 private:
  void walk_extent(std::span<const std::uint8_t> extent, const std::string& parent) {
    // Node offsets are 16-bit values times 4, so one bit per possible offset covers them all.
    std::vector<bool> visited(0x10000, false);
    // The tree's root node is at offset 0, which is why a link of 0 can mean "no child".
    std::vector<std::uint32_t> nodes{0};
    while (!nodes.empty()) {
      const std::uint32_t offset = nodes.back();
      nodes.pop_back();
      if (visited[offset / 4]) {
        throw std::runtime_error("Directory node cycle");
      }
      visited[offset / 4] = true;
      // The first test keeps the unsigned subtraction from wrapping. In a 2048-byte extent, a node
      // at 2036 leaves 12 bytes, fewer than a header, and throws.
      if (offset > extent.size() || extent.size() - offset < entry_header_size) {
        throw std::runtime_error("Invalid directory node");
      }
      const std::size_t name_length = decode_u8(extent, offset + 13);
      if (name_length == 0 || offset + entry_header_size + name_length > extent.size()) {
        throw std::runtime_error("Invalid entry length");
      }
      const auto name_bytes = checked_bytes(extent, offset + entry_header_size, name_length);
      const std::string name(name_bytes.begin(), name_bytes.end());
      check_entry_name(name);

      std::string path = parent.empty() ? name : parent + '/' + name;
      std::string key = path;
      fold_case(key);
      // Directories are entered as well as files, so a file "Data" and a folder "data" in one
      // directory collide.
      if (!entry_keys_.insert(std::move(key)).second) {
        throw std::runtime_error("Duplicate disc entry");
      }
      if (entry_keys_.size() > max_disc_entries) {
        throw std::runtime_error("Disc contains too many entries");
      }

      const std::uint32_t start_sector = decode_u32le(extent, offset + 4);
      const std::uint32_t entry_size = decode_u32le(extent, offset + 8);
      const std::uint64_t start =
          image_.partition_base() + std::uint64_t{start_sector} * sector_size;
      // The sector is widened to 64 bits before multiplying, and the size is compared with the
      // bytes left, so neither step wraps.
      if (start > image_.image_size() || image_.image_size() - start < entry_size) {
        throw std::runtime_error("Disc entry outside image");
      }
      if ((decode_u8(extent, offset + 12) & directory_attribute) != 0) {
        pending_.push_back({start_sector, entry_size, std::move(path)});
      } else {
        files_.push_back({std::move(path), start, entry_size});
      }

      const std::uint16_t left = decode_u16le(extent, offset);
      const std::uint16_t right = decode_u16le(extent, offset + 2);
      if (left != 0) {
        nodes.push_back(std::uint32_t{left} * 4);
      }
      if (right != 0) {
        nodes.push_back(std::uint32_t{right} * 4);
      }
    }
  }

  const disc_image& image_;
  std::vector<pending_directory> pending_;
  std::set<std::uint32_t> visited_sectors_;
  std::unordered_set<std::string> entry_keys_;
  std::vector<listed_file> files_;
};

}  // namespace

bool path_order_less(std::string_view a, std::string_view b) {
  // Names hold printable ASCII only, so ranking "/" below every other character gives the
  // component-by-component order without splitting the paths.
  const auto rank = [](char c) {
    // "a/b" sorts before "a!b" because "/" ranks 0 and "!" ranks 34; by plain byte values "!" (33)
    // would come before "/" (47).
    return c == '/' ? 0 : static_cast<int>(static_cast<unsigned char>(c)) + 1;
  };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return rank(x) < rank(y); });
}

std::string entry_key(const std::filesystem::path& path) {
  std::string key = path.generic_string();
  fold_case(key);
  return key;
}

std::vector<disc_file> list_files(const disc_image& image) {
  std::vector<listed_file> found = walk(image).run();
  // The walk has refused equal paths, so no ties arise and the unstable sort gives one fixed
  // order.
  std::sort(found.begin(), found.end(), [](const listed_file& a, const listed_file& b) {
    return path_order_less(a.path, b.path);
  });
  std::vector<disc_file> files;
  files.reserve(found.size());
  for (listed_file& file : found) {
    files.push_back({std::filesystem::path(file.path).make_preferred(), file.offset, file.size});
  }
  return files;
}

}  // namespace zorit
