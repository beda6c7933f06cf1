/*
 * Finds the game partition in an in-memory image and lists the files of its directory tree.
 * reference_open tries the candidate offsets and yields the partition base and root extent, which
 * reference_walk needs as its starting point. The walk keeps one stack of directories and, inside
 * each, one of entry nodes; a broken rule throws a refusal that becomes the result's failure
 * message. With several faults in an image, the order of checks and visits decides which message
 * comes out, so reordering them changes results.
 */
#include "reference_walk.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "disc/directory_walk.h"
#include "disc/layout.h"
#include "disc/messages.h"

namespace zorit::fuzz {
namespace {

// This oracle takes the format's constants, the walk's limits and the messages from the tool,
// but decodes the descriptor and the directory entries with field positions and readers of
// its own: were it to share disc/layout.h's records, a wrong field position would make both
// sides agree on the wrong answer.
namespace message = disc_messages;
const std::string magic(volume_magic);

// Not derived from std::exception, so the walk's handler catches just these rule violations; an
// out_of_range from u32 or u16 passes through it.
struct refusal {
  std::string message;
};

std::uint32_t u32(const bytes& b, std::size_t at) {
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) |
         (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

std::uint16_t u16(const bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

bytes read_extent(const image_layout& image, std::uint64_t offset, std::uint64_t length) {
  if (offset > image.size || length > image.size - offset) {
    throw refusal{message::extent_outside_image};
  }
  return image.read(offset, length);
}

// The first rule broken picks the message: "a?." is invalid for its final dot before the "?" is
// looked at. Refusing "/" also lets components split paths reliably.
void check_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.back() == ' ' || name.back() == '.') {
    throw refusal{message::invalid_name};
  }
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E || std::string("<>:\"/\\|?*").find(c) != std::string::npos) {
      throw refusal{message::unsafe_name};
    }
  }
  // The stem ends at the first dot, so "Con.tar.gz" is refused as "con" while "console.txt"
  // passes.
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
  static const std::set<std::string> reserved = {
      "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
      "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  if (reserved.count(stem) != 0) {
    throw refusal{message::reserved_name};
  }
}

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) {
      return out;
    }
    start = slash + 1;
  }
}

// Comparing by component puts "a/b" before "a.txt", since "a" is a prefix of "a.txt"; comparing
// whole strings would reverse them, as "." sorts below "/".
bool path_less(const std::string& a, const std::string& b) {
  const auto x = components(a);
  const auto y = components(b);
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (x[i] != y[i]) {
      return x[i] < y[i];  // bytes compared unsigned
    }
  }
  return x.size() < y.size();
}

}  // namespace

reference_result reference_open(const image_layout& image) {
  reference_result result;
  for (const std::uint64_t c : game_partition_offsets) {
    if (c + descriptor_offset + sector_size > image.size) {
      continue;
    }
    // The descriptor is one sector that starts and ends with the magic.
    const bytes d = image.read(c + descriptor_offset, sector_size);
    if (!std::equal(magic.begin(), magic.end(), d.begin())) {
      continue;
    }
    // A good head with a bad tail ends the search; later candidates are tried only when the head
    // does not match or the sector does not fit.
    if (!std::equal(magic.begin(), magic.end(),
                    d.end() - static_cast<std::ptrdiff_t>(magic.size()))) {
      result.failure = message::damaged_descriptor;
      return result;
    }
    result.partition_base = c;
    result.root_sector = u32(d, 20);
    result.root_size = u32(d, 24);
    return result;
  }
  result.failure = message::no_partition;
  return result;
}

reference_result reference_walk(const image_layout& image, const reference_result& opened) {
  struct pending {
    std::uint32_t sector;
    std::uint32_t size;
    std::string path;
  };
  reference_result result = opened;
  const std::uint64_t base = opened.partition_base;
  try {
    std::vector<pending> stack{{opened.root_sector, opened.root_size, ""}};
    std::set<std::uint32_t> sectors;
    std::set<std::string> keys;
    while (!stack.empty()) {
      const pending dir = stack.back();
      stack.pop_back();
      // Tested before the size limits and the sector set, so empty directories are valid and may
      // share a sector.
      if (dir.size == 0) {
        continue;
      }
      if (dir.size < min_directory_size || dir.size > max_directory_size) {
        throw refusal{message::invalid_directory_size};
      }
      // Each non-empty directory needs a start sector of its own in the whole image, which also
      // guarantees that the walk ends.
      if (!sectors.insert(dir.sector).second) {
        throw refusal{message::directory_cycle};
      }
      const bytes extent =
          read_extent(image, base + std::uint64_t{dir.sector} * sector_size, dir.size);
      std::vector<std::uint32_t> nodes{0};
      std::set<std::uint32_t> seen;
      while (!nodes.empty()) {
        const std::uint32_t at = nodes.back();
        nodes.pop_back();
        if (!seen.insert(at).second) {
          throw refusal{message::node_cycle};
        }
        if (at > extent.size() || extent.size() - at < 14) {
          throw refusal{message::invalid_node};
        }
        const std::size_t name_length = extent[at + 13];
        // In a 100-byte extent, a node at 80 has room for a name of 6 bytes (80 + 14 + 6 = 100); 7
        // is refused.
        if (name_length == 0 || at + 14 + name_length > extent.size()) {
          throw refusal{message::invalid_entry_length};
        }
        const std::string name(extent.begin() + at + 14, extent.begin() + at + 14 + name_length);
        check_name(name);
        const std::string path = dir.path.empty() ? name : dir.path + "/" + name;
        if (path.size() > max_disc_path_length) {
          throw refusal{message::path_too_long};
        }
        // Lower-casing the whole path makes "Data/A.bin" and "data/a.BIN" duplicates; the reported
        // path keeps its case.
        std::string key = path;
        for (char& c : key) {
          if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
          }
        }
        if (!keys.insert(key).second) {
          throw refusal{message::duplicate_entry};
        }
        if (keys.size() > max_disc_entries) {
          throw refusal{message::too_many_entries};
        }
        const std::uint32_t sector = u32(extent, at + 4);
        const std::uint32_t size = u32(extent, at + 8);
        const std::uint64_t start = base + std::uint64_t{sector} * sector_size;
        // Applies to directories too. An entry of size 0 may start exactly at the image's end.
        if (start > image.size || image.size - start < size) {
          throw refusal{message::entry_outside_image};
        }
        if ((extent[at + 12] & directory_attribute) != 0) {
          stack.push_back({sector, size, path});
        } else {
          result.files.push_back({path, start, size});
        }
        // Child links count 4-byte units from the extent's start, so 5 means byte 20, and 0 means
        // no child. The second child is pushed last and therefore visited first.
        if (u16(extent, at) != 0) {
          nodes.push_back(u16(extent, at) * 4u);
        }
        if (u16(extent, at + 2) != 0) {
          nodes.push_back(u16(extent, at + 2) * 4u);
        }
      }
    }
  } catch (const refusal& r) {
    result.failure = r.message;
    result.files.clear();
    return result;
  }
  // Visiting order is not path order. Paths are unique by now, so the sort has just one possible
  // outcome.
  std::sort(
      result.files.begin(), result.files.end(),
      [](const reference_file& a, const reference_file& b) { return path_less(a.path, b.path); });
  return result;
}

}  // namespace zorit::fuzz
