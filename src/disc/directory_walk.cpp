#include "disc/directory_walk.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string_view>

#include "base/ascii.h"
#include "disc/coding.h"
#include "disc/entry_name.h"
#include "disc/layout.h"
#include "disc/messages.h"

namespace zorit {
namespace {

// No node starts past max_node_offset, and no byte past its header and name is ever looked
// at. Only that much of a larger extent is read: a disc of many huge, overlapping directory
// extents would otherwise cost 32 MiB of reading each. The whole extent must still lie
// inside the image.
constexpr std::uint32_t reachable_extent_size = max_node_offset + max_entry_size;

// One accepted entry. Paths are not stored: an entry knows its directory, so memory grows
// with the names, not with the square of the tree's depth.
struct entry {
  std::string name;
  std::uint32_t directory = 0;  // slot of the directory holding it: 0 the root, i + 1 entry i
  std::uint32_t path_length = 0;
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  bool is_directory = false;
};

struct pending_directory {
  std::uint32_t sector = 0;
  std::uint32_t size = 0;
  std::uint32_t slot = 0;
  std::uint32_t path_length = 0;
};

// Two entries have equal case-folded paths exactly when they lie in the same directory and
// their names are equal case-folded: every directory's own path is unique already.
class entry_key_less {
 public:
  explicit entry_key_less(const std::vector<entry>& entries) : entries_(&entries) {}
  bool operator()(std::uint32_t a, std::uint32_t b) const {
    const entry& x = (*entries_)[a];
    const entry& y = (*entries_)[b];
    if (x.directory != y.directory) {
      return x.directory < y.directory;
    }
    return std::lexicographical_compare(x.name.begin(), x.name.end(), y.name.begin(), y.name.end(),
                                        [](char p, char q) {
                                          return static_cast<unsigned char>(ascii_lower(p)) <
                                                 static_cast<unsigned char>(ascii_lower(q));
                                        });
  }

 private:
  const std::vector<entry>* entries_;
};

class walk {
 public:
  explicit walk(const disc_image& image) : image_(image), keys_(entry_key_less(entries_)) {}

  std::vector<disc_file> run() {
    pending_.push_back({image_.root_directory_sector(), image_.root_directory_size(), 0, 0});
    while (!pending_.empty()) {
      const pending_directory directory = pending_.back();
      pending_.pop_back();
      if (directory.size == 0) {
        continue;
      }
      if (directory.size < min_directory_size || directory.size > max_directory_size) {
        throw std::runtime_error(disc_messages::invalid_directory_size);
      }
      if (!visited_sectors_.insert(directory.sector).second) {
        throw std::runtime_error(disc_messages::directory_cycle);
      }
      const std::uint64_t start =
          image_.partition_base() + std::uint64_t{directory.sector} * sector_size;
      image_.check_extent(start, directory.size);
      const auto extent =
          image_.read_extent(start, std::min<std::uint32_t>(directory.size, reachable_extent_size));
      walk_extent(extent, directory);
    }
    return sorted_files();
  }

 private:
  // `extent` holds the first bytes of the directory's extent, all that any node can reach;
  // the bounds checks use the extent's full size.
  void walk_extent(std::span<const std::uint8_t> extent, const pending_directory& directory) {
    const std::uint32_t size = directory.size;
    std::vector<bool> visited(
        (std::min(size, max_node_offset + 1) + node_offset_scale - 1) / node_offset_scale, false);
    std::vector<std::uint32_t> nodes{0};
    while (!nodes.empty()) {
      const std::uint32_t offset = nodes.back();
      nodes.pop_back();
      // An offset past the bitmap lies past the extent's end and fails the next check.
      const std::uint32_t unit = offset / node_offset_scale;
      if (unit < visited.size()) {
        if (visited[unit]) {
          throw std::runtime_error(disc_messages::node_cycle);
        }
        visited[unit] = true;
      }
      if (offset > size || size - offset < directory_entry::header_size) {
        throw std::runtime_error(disc_messages::invalid_node);
      }
      // The header lies inside the part read: no node starts past max_node_offset.
      const directory_entry header =
          directory_entry::decode(checked_record<directory_entry::header_size>(extent, offset));
      const std::size_t name_length = header.name_length;
      if (name_length == 0 || offset + directory_entry::name_at + name_length > size) {
        throw std::runtime_error(disc_messages::invalid_entry_length);
      }
      const auto name_bytes = checked_bytes(extent, offset + directory_entry::name_at, name_length);
      std::string name(name_bytes.begin(), name_bytes.end());
      check_entry_name(name);

      const std::size_t path_length =
          directory.path_length == 0 ? name_length : directory.path_length + 1 + name_length;
      if (path_length > max_disc_path_length) {
        throw std::runtime_error(disc_messages::path_too_long);
      }

      const auto index = static_cast<std::uint32_t>(entries_.size());
      entries_.push_back(
          {std::move(name), directory.slot, static_cast<std::uint32_t>(path_length), 0, 0, false});
      if (!keys_.insert(index).second) {
        throw std::runtime_error(disc_messages::duplicate_entry);
      }
      if (entries_.size() > max_disc_entries) {
        throw std::runtime_error(disc_messages::too_many_entries);
      }

      const std::uint64_t start =
          image_.partition_base() + std::uint64_t{header.sector} * sector_size;
      if (start > image_.image_size() || image_.image_size() - start < header.size) {
        throw std::runtime_error(disc_messages::entry_outside_image);
      }
      entry& accepted = entries_.back();
      accepted.offset = start;
      accepted.size = header.size;
      accepted.is_directory = header.is_directory();
      if (accepted.is_directory) {
        pending_.push_back({header.sector, header.size, index + 1, accepted.path_length});
      }

      if (header.left != 0) {
        nodes.push_back(std::uint32_t{header.left} * node_offset_scale);
      }
      if (header.right != 0) {
        nodes.push_back(std::uint32_t{header.right} * node_offset_scale);
      }
    }
  }

  // Path order is the pre-order of the directory tree with each directory's entries sorted
  // by name: a directory's files follow one another, and they sort where the directory's
  // own name sorts among its siblings, since a separator ranks below every character.
  std::vector<disc_file> sorted_files() const {
    const std::size_t slots = entries_.size() + 1;
    std::vector<std::uint32_t> first(slots + 1, 0);  // entries of slot s: [first[s], first[s+1])
    for (const entry& e : entries_) {
      ++first[e.directory + 1];
    }
    for (std::size_t s = 1; s <= slots; ++s) {
      first[s] += first[s - 1];
    }
    std::vector<std::uint32_t> children(entries_.size());
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    std::size_t file_count = 0;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
      children[fill[entries_[i].directory]++] = i;
      file_count += entries_[i].is_directory ? 0 : 1;
    }
    for (std::size_t s = 0; s < slots; ++s) {
      std::sort(
          children.begin() + first[s], children.begin() + first[s + 1],
          [&](std::uint32_t a, std::uint32_t b) { return entries_[a].name < entries_[b].name; });
    }

    using path_string = std::filesystem::path::string_type;
    std::vector<disc_file> files;
    files.reserve(file_count);
    path_string prefix;
    struct open_directory {
      std::uint32_t next;
      std::uint32_t end;
      std::size_t prefix_length;
    };
    std::vector<open_directory> open{{first[0], first[1], 0}};
    while (!open.empty()) {
      open_directory& top = open.back();
      if (top.next == top.end) {
        prefix.resize(top.prefix_length);
        open.pop_back();
        continue;
      }
      const entry& e = entries_[children[top.next++]];
      const std::size_t prefix_length = prefix.size();
      // Names hold printable ASCII only; each byte becomes the code unit of the same value.
      for (const char c : e.name) {
        prefix.push_back(static_cast<path_string::value_type>(static_cast<unsigned char>(c)));
      }
      if (e.is_directory) {
        prefix.push_back(std::filesystem::path::preferred_separator);
        const std::uint32_t slot = static_cast<std::uint32_t>(&e - entries_.data()) + 1;
        open.push_back({first[slot], first[slot + 1], prefix_length});
      } else {
        files.push_back({std::filesystem::path(prefix), e.offset, e.size});
        prefix.resize(prefix_length);
      }
    }
    return files;
  }

  const disc_image& image_;
  std::vector<pending_directory> pending_;
  std::set<std::uint32_t> visited_sectors_;
  std::vector<entry> entries_;
  std::set<std::uint32_t, entry_key_less> keys_;
};

}  // namespace

std::string entry_key(const std::filesystem::path& path) {
  std::string key = path.generic_string();
  std::transform(key.begin(), key.end(), key.begin(), ascii_lower<char>);
  return key;
}

std::vector<disc_file> list_files(const disc_image& image) {
  return walk(image).run();
}

}  // namespace zorit
