/*
 * Turns a tree of names into a disc image kept as a list of byte regions instead of one flat
 * buffer. Building runs in a fixed order: lay out the nodes of each directory, give the
 * directories sectors, place the files behind them, then encode the nodes, which need the sectors
 * of both. Later changes are appended as further regions, and reading, writing and flattening go
 * through the list in order, so the newest bytes win. The image's size is kept apart from the
 * regions and cuts off what lies past it.
 */
#include "support/disc/image_builder.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <stdexcept>

#include "disc/coding.h"
#include "disc/messages.h"

namespace zorit::test {
namespace {

constexpr std::uint32_t first_free_sector = descriptor_sector + 1;

// Rounds up: 0 bytes need 0 sectors, 1 byte needs 1, sector_size + 1 bytes need 2.
std::uint64_t sectors_for(std::uint64_t size) {
  return (size + sector_size - 1) / sector_size;
}

bytes u16_bytes(std::uint16_t value) {
  bytes out(2);
  encode_u16le(out, 0, value);
  return out;
}

bytes u32_bytes(std::uint32_t value) {
  bytes out(4);
  encode_u32le(out, 0, value);
  return out;
}

std::uint64_t splitmix64(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// One node of an extent being laid out: which child it is and its links (indices or -1).
struct planned_node {
  // `child` indexes the job's children, while the links index the plan; the two orders differ in a
  // balanced tree. `offset` is in bytes from the extent's start and is filled in after planning.
  std::size_t child = 0;
  int left = -1;
  int right = -1;
  std::uint32_t offset = 0;
};

// Pre-order placement of a balanced search tree over children [lo, hi); returns its index.
int plan_balanced(std::vector<planned_node>& plan, std::size_t lo, std::size_t hi) {
  if (lo >= hi) {
    return -1;
  }
  // Three children give mid 1, then 0, then 2: plan[0] is child 1 with left 1 and right 2. The
  // root comes first in the plan and so lands at offset 0.
  const std::size_t mid = lo + (hi - lo) / 2;
  const int index = static_cast<int>(plan.size());
  plan.push_back({mid, -1, -1, 0});
  const int left = plan_balanced(plan, lo, mid);
  const int right = plan_balanced(plan, mid + 1, hi);
  // Set through the index, since the recursive calls may have reallocated the vector.
  plan[index].left = left;
  plan[index].right = right;
  return index;
}

// The built image, read in memory with the contract of the disc layer's memory source.
class built_image_source final : public byte_source {
 public:
  explicit built_image_source(built_image image) : image_(std::move(image)) {}
  std::uint64_t size() const override { return image_.size(); }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Stricter than built_image::read, which gives zeros past the end. Subtracting keeps the test
    // right where offset + size would overflow.
    if (offset > image_.size() || out.size() > image_.size() - offset) {
      throw std::runtime_error(disc_messages::short_read);
    }
    image_.read(offset, out);
  }

 private:
  built_image image_;
};

}  // namespace

bytes encode_node(std::uint16_t left, std::uint16_t right, std::uint32_t sector, std::uint32_t size,
                  std::uint8_t attributes, const std::string& name) {
  // The length is stored in one byte, so a name may have at most 255. The links are already in
  // units of node_offset_scale.
  const directory_entry header{left, right,      sector,
                               size, attributes, static_cast<std::uint8_t>(name.size())};
  const auto encoded = header.encode();
  bytes out(directory_entry::name_at + name.size());
  std::copy(encoded.begin(), encoded.end(), out.begin());
  std::copy(name.begin(), name.end(), out.begin() + directory_entry::name_at);
  return out;
}

bytes encode_descriptor(std::uint32_t root_sector, std::uint32_t root_size) {
  const auto encoded = volume_descriptor{true, true, root_sector, root_size}.encode();
  return bytes(encoded.begin(), encoded.end());
}

content_fill pseudo_random_content(std::uint64_t seed) {
  return [seed](std::uint64_t offset, std::span<std::uint8_t> out) {
    // Each 8-byte word is a function of the seed and its index, so any range can be made.
    for (std::size_t i = 0; i < out.size();) {
      const std::uint64_t position = offset + i;
      std::uint64_t state = seed ^ ((position / 8) * 0xD1B54A32D192ED03ULL);
      const std::uint64_t word = splitmix64(state);
      // A range may start inside a word: offset 13 takes bytes 5 to 7 of word 1, low byte first,
      // and the next round starts at 16. The inner loop advances `i` for both.
      const std::size_t skip = position % 8;
      for (std::size_t b = skip; b < 8 && i < out.size(); ++b, ++i) {
        out[i] = static_cast<std::uint8_t>(word >> (8 * b));
      }
    }
  };
}

bytes pseudo_random_bytes(std::uint64_t seed, std::size_t size) {
  bytes out(size);
  pseudo_random_content(seed)(0, out);
  return out;
}

image_builder::node& image_builder::ensure_directory(const std::string& path) {
  node* current = &root_;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    // Finds the child or makes it, so shared parents are added once. An empty path skips the loop
    // and gives the root.
    node& child = current->children[path.substr(start, end - start)];
    child.is_directory = true;
    current = &child;
    start = end + 1;
  }
  return *current;
}

image_builder& image_builder::file(const std::string& path, bytes content) {
  const auto slash = path.rfind('/');
  node& parent = ensure_directory(slash == std::string::npos ? "" : path.substr(0, slash));
  node& leaf = parent.children[slash == std::string::npos ? path : path.substr(slash + 1)];
  leaf.is_directory = false;
  leaf.size = content.size();
  leaf.content = std::move(content);
  return *this;
}

image_builder& image_builder::file(const std::string& path, std::uint64_t size, content_fill fill) {
  // Makes the node through the other overload, then replaces its empty content; the bytes are
  // generated only when the image's data is asked for.
  file(path, bytes{});
  const auto slash = path.rfind('/');
  node& parent = ensure_directory(slash == std::string::npos ? "" : path.substr(0, slash));
  node& leaf = parent.children[slash == std::string::npos ? path : path.substr(slash + 1)];
  leaf.size = size;
  leaf.fill = std::move(fill);
  return *this;
}

image_builder& image_builder::directory(const std::string& path) {
  ensure_directory(path);
  return *this;
}

image_builder& image_builder::partition_offset(std::uint64_t offset) {
  partition_offset_ = offset;
  return *this;
}

image_builder& image_builder::layout(node_layout shape) {
  layout_ = shape;
  return *this;
}

image_builder& image_builder::order(data_order files) {
  order_ = files;
  return *this;
}

image_builder& image_builder::filler(std::uint8_t byte) {
  filler_ = byte;
  return *this;
}

built_image image_builder::build() const {
  built_image image;
  image.partition_base_ = partition_offset_;

  // One directory's extent. The pointers lead into the builder's tree, which stays unchanged
  // during the build; a size of 0 marks an empty directory.
  struct directory_job {
    const node* directory;
    std::string path;
    std::vector<planned_node> plan;
    std::vector<std::pair<const std::string*, const node*>> children;
    std::uint32_t size = 0;
    std::uint32_t sector = 0;
  };

  // Plan every directory extent (breadth first) so that sizes are known before sectors.
  std::deque<directory_job> jobs;
  std::vector<directory_job*> order;
  jobs.push_back({&root_, "", {}, {}, 0, 0});
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    // This reference survives the push_back below because a deque does not move its elements when
    // it grows at the end; a vector could.
    directory_job& job = jobs[j];
    for (const auto& [name, child] : job.directory->children) {
      job.children.emplace_back(&name, &child);
      if (child.is_directory) {
        jobs.push_back({&child, job.path.empty() ? name : job.path + "/" + name, {}, {}, 0, 0});
      }
    }
    const std::size_t count = job.children.size();
    if (layout_ == node_layout::balanced) {
      plan_balanced(job.plan, 0, count);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        // A chain: three children link to 1, 2 and -1, on the side the layout chooses.
        const int next = i + 1 < count ? static_cast<int>(i + 1) : -1;
        job.plan.push_back({i, layout_ == node_layout::left_list ? next : -1,
                            layout_ == node_layout::right_list ? next : -1, 0});
      }
    }
    std::uint64_t cursor = 0;
    for (planned_node& planned : job.plan) {
      const std::uint64_t length =
          directory_entry::header_size + job.children[planned.child].first->size();
      // A node may not cross a sector boundary. One of 20 bytes at sector_size - 8 moves to
      // sector_size, and the gap keeps the filler.
      if (cursor % sector_size + length > sector_size) {
        cursor = sectors_for(cursor) * sector_size;
      }
      if (cursor > max_node_offset) {
        throw std::length_error("directory too large for 16-bit node offsets: " + job.path);
      }
      planned.offset = static_cast<std::uint32_t>(cursor);
      // Rounds up to a multiple of node_offset_scale, since links count in that unit and would
      // lose a remainder.
      cursor = (cursor + length + node_offset_scale - 1) / node_offset_scale * node_offset_scale;
    }
    job.size = static_cast<std::uint32_t>(sectors_for(cursor) * sector_size);
  }

  std::uint32_t next_sector = first_free_sector;
  for (directory_job& job : jobs) {
    // An empty directory has no extent: its sector and size are 0 and it uses up no sector.
    job.sector = job.size == 0 ? 0 : next_sector;
    next_sector += static_cast<std::uint32_t>(sectors_for(job.size));
  }
  std::map<const node*, std::pair<std::uint32_t, std::uint32_t>> placement;  // sector, size
  // Skips the root: no node names it, the descriptor does.
  for (std::size_t j = 1; j < jobs.size(); ++j) {
    placement[jobs[j].directory] = {jobs[j].sector, jobs[j].size};
  }
  const auto place = [&](const node& file) {
    placement[&file] = {next_sector, static_cast<std::uint32_t>(file.size)};
    image.regions_.push_back({image.sector_offset(next_sector), file.size,
                              file.fill ? bytes{} : file.content, file.fill});
    // An empty file takes no sector, so the next file gets the same sector number.
    next_sector += static_cast<std::uint32_t>(sectors_for(file.size));
  };
  if (order_ == data_order::by_directory) {
    for (directory_job& job : jobs) {
      for (const auto& [name, child] : job.children) {
        if (!child->is_directory) {
          place(*child);
        }
      }
    }
  } else {
    // Pre-order without recursion: a stack of (directory, next child) positions.
    std::vector<std::pair<const node*, std::map<std::string, node>::const_iterator>> stack;
    stack.emplace_back(&root_, root_.children.begin());
    while (!stack.empty()) {
      auto& [directory, next] = stack.back();
      if (next == directory->children.end()) {
        stack.pop_back();
        continue;
      }
      // Advance before emplace_back, which may reallocate the stack and leave `next` dangling.
      // `child` lies in the tree and stays valid.
      const node& child = (next++)->second;
      if (child.is_directory) {
        stack.emplace_back(&child, child.children.begin());
      } else {
        place(child);
      }
    }
  }

  // Encode the extents now that every sector is known.
  for (directory_job& job : jobs) {
    if (job.size == 0) {
      continue;
    }
    bytes extent(job.size, filler_);
    const std::uint64_t extent_offset = image.sector_offset(job.sector);
    for (const planned_node& planned : job.plan) {
      const auto& [name, child] = job.children[planned.child];
      const auto [sector, size] = placement.at(child);
      const auto link = [&](int index) {
        // 0 stands for no link. It cannot be confused with a real one, because the node at offset
        // 0 is the root of this tree and nothing links to it.
        return static_cast<std::uint16_t>(index < 0 ? 0
                                                    : job.plan[index].offset / node_offset_scale);
      };
      const bytes encoded =
          encode_node(link(planned.left), link(planned.right), sector, size,
                      child->is_directory ? directory_attribute : archive_attribute, *name);
      std::copy(encoded.begin(), encoded.end(), extent.begin() + planned.offset);
      const std::string path = job.path.empty() ? *name : job.path + "/" + *name;
      image.entries_[path] = {extent_offset + planned.offset, sector, size,
                              image.sector_offset(sector)};
    }
    image.regions_.push_back({extent_offset, extent.size(), std::move(extent), {}});
  }
  image.root_ = {0, jobs[0].sector, jobs[0].size, image.sector_offset(jobs[0].sector)};

  bytes descriptor = encode_descriptor(jobs[0].sector, jobs[0].size);
  image.regions_.insert(image.regions_.begin(),
                        {image.descriptor(), descriptor.size(), std::move(descriptor), {}});

  // The list is not in offset order (files come before the extents), so the end is a maximum over
  // all regions.
  for (const auto& r : image.regions_) {
    image.size_ = std::max(image.size_, r.offset + r.size);
  }
  // Well-formed images end on a sector boundary of the partition.
  image.size_ = image.sector_offset(
      static_cast<std::uint32_t>(sectors_for(image.size_ - image.partition_base_)));
  return image;
}

// Puts the change on top instead of editing older regions. The recorded entry locations stay as
// built, even when a patch hits a node.
void built_image::patch(std::uint64_t offset, const bytes& data) {
  regions_.push_back({offset, data.size(), data, {}});
  size_ = std::max(size_, offset + data.size());
}

void built_image::patch_u16(std::uint64_t offset, std::uint16_t value) {
  patch(offset, u16_bytes(value));
}

void built_image::patch_u32(std::uint64_t offset, std::uint32_t value) {
  patch(offset, u32_bytes(value));
}

std::uint32_t built_image::append_sectors(const bytes& data) {
  // Rounds up from the current end, so a partly filled last sector is left alone.
  const auto sector = static_cast<std::uint32_t>(sectors_for(size_ - partition_base_));
  patch(sector_offset(sector), data);
  // Pads to a whole sector: after an aligned end, one appended byte grows the image by
  // sector_size.
  size_ = std::max(size_, sector_offset(sector) + sectors_for(data.size()) * sector_size);
  return sector;
}

void built_image::set_root(std::uint32_t sector, std::uint32_t size) {
  patch_u32(descriptor() + volume_descriptor::root_sector_at, sector);
  patch_u32(descriptor() + volume_descriptor::root_size_at, size);
  root_ = {0, sector, size, sector_offset(sector)};
}

bytes built_image::read(std::uint64_t offset, std::size_t length) const {
  bytes out(length);
  read(offset, out);
  return out;
}

void built_image::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Gaps between regions, and whatever lies past the image's end, stay zero.
  std::fill(out.begin(), out.end(), 0);
  const std::uint64_t end = std::min(offset + out.size(), size_);
  for (const region& r : regions_) {
    // Clips the region to the range asked for. Reading 20 bytes from 10 with a region at 15 of
    // size 100 copies its first 15 bytes to out[5] onward.
    const std::uint64_t from = std::max(offset, r.offset);
    const std::uint64_t to = std::min(end, r.offset + r.size);
    if (from < to) {
      copy_region(r, from - r.offset,
                  out.subspan(static_cast<std::size_t>(from - offset),
                              static_cast<std::size_t>(to - from)));
    }
  }
}

std::unique_ptr<byte_source> built_image::source() const {
  return std::make_unique<built_image_source>(*this);
}

// The caller clips first: `out` must not reach past the region's end.
void built_image::copy_region(const region& r, std::uint64_t from,
                              std::span<std::uint8_t> out) const {
  if (r.fill) {
    r.fill(from, out);
  } else {
    std::copy_n(r.data.begin() + static_cast<std::ptrdiff_t>(from), out.size(), out.begin());
  }
}

void built_image::write(const std::filesystem::path& path) const {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    bytes chunk;
    for (const region& r : regions_) {
      // A region wholly cut off by resize must be skipped, or the subtraction below would wrap.
      if (r.offset >= size_) {
        continue;
      }
      const std::uint64_t length = std::min(r.size, size_ - r.offset);
      out.seekp(static_cast<std::streamoff>(r.offset));
      for (std::uint64_t done = 0; done < length;) {
        // Pieces of at most 1 MiB keep large generated files out of memory: 2.5 MiB goes out as 1,
        // 1 and 0.5.
        const std::uint64_t n = std::min<std::uint64_t>(length - done, 1 << 20);
        chunk.resize(static_cast<std::size_t>(n));
        copy_region(r, done, chunk);
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
        done += n;
      }
    }
    if (!out) {
      throw std::runtime_error("cannot write test image " + path.string());
    }
  }
  // Runs after the inner scope has closed the stream. Sets the exact size, adding zeros when no
  // region reaches the end.
  std::filesystem::resize_file(path, size_);
}

bytes built_image::to_bytes() const {
  bytes image(static_cast<std::size_t>(size_), 0);
  for (const region& r : regions_) {
    if (r.offset >= size_) {
      continue;
    }
    const std::uint64_t length = std::min(r.size, size_ - r.offset);
    copy_region(r, 0,
                std::span<std::uint8_t>(image).subspan(static_cast<std::size_t>(r.offset),
                                                       static_cast<std::size_t>(length)));
  }
  return image;
}

}  // namespace zorit::test
