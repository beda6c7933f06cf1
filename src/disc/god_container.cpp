#include "disc/god_container.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/file_system_error.h"
#include "disc/coding.h"
#include "disc/god_layout.h"
#include "disc/messages.h"
#include "disc/read_ahead_source.h"
#include "platform/digest.h"
#include "platform/errors.h"
#include "platform/path_queries.h"
#include "platform/read_only_file.h"

namespace zorit {
namespace {

using namespace god;

[[noreturn]] void damaged() {
  throw std::runtime_error(disc_messages::god_damaged);
}

bool digest_is(const platform::sha1_digest_bytes& digest, std::span<const std::uint8_t> bytes,
               std::size_t at) {
  const auto expected = checked_bytes(bytes, at, digest.size());
  return std::equal(digest.begin(), digest.end(), expected.begin());
}

// Raises "Damaged Games on Demand container" unless `bytes` hash to the digest at `at` of
// `digests`.
void prove(platform::sha1_hasher& hasher, std::span<const std::uint8_t> bytes,
           std::span<const std::uint8_t> digests, std::size_t at) {
  if (!digest_is(god_sha1(hasher, bytes), digests, at)) {
    damaged();
  }
}

// One status query of the data folder or a data file; a failure names that path.
platform::entry_kind status_of(const std::filesystem::path& path) {
  std::error_code error;
  const platform::entry_kind kind = platform::status(path, error);
  raise_if(error, disc_messages::open_operation, path);
  return kind;
}

class data_folder final : public god_data_files {
 public:
  explicit data_folder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::unique_ptr<byte_source> open(std::uint32_t index) const override {
    const std::filesystem::path path = file_path(index);
    std::error_code error;
    platform::read_only_file file(path, error);
    if (!error) {
      return image_file_source(std::move(file));
    }
    // A missing data file is the container's fault; a missing folder, or anything that cannot
    // be opened, is the file system's, and names what could not be opened.
    if (status_of(folder_) != platform::entry_kind::directory) {
      throw file_system_error(disc_messages::open_operation, folder_, error);
    }
    if (status_of(path) == platform::entry_kind::absent) {
      return nullptr;
    }
    throw file_system_error(disc_messages::open_operation, path, error);
  }

  bool present(std::uint32_t index) const override {
    return status_of(file_path(index)) != platform::entry_kind::absent;
  }

 private:
  std::filesystem::path file_path(std::uint32_t index) const {
    std::array<char, 16> name{};
    std::snprintf(name.data(), name.size(), "Data%04u", static_cast<unsigned>(index));
    return folder_ / name.data();
  }

  std::filesystem::path folder_;
};

struct data_file {
  std::unique_ptr<byte_source> source;
  std::uint64_t data_bytes = 0;  // bytes of data blocks, the last one possibly short
  std::vector<std::uint8_t> master;
};

// The data bytes a data file of `size` bytes holds, with its groups each full but the last;
// 0 when no file of the layout has that size.
std::uint64_t data_bytes_of(std::uint64_t size, bool last) {
  if (!last) {
    return size == full_data_file_size ? data_blocks_per_file * block_size : 0;
  }
  if (size <= block_size || size > full_data_file_size) {
    return 0;
  }
  const std::uint64_t groups_part = size - block_size;
  const std::uint64_t full_groups = groups_part / group_size;
  const std::uint64_t rest = groups_part % group_size;
  if (rest != 0 && rest <= block_size) {
    return 0;  // a sub-hash block with no data block after it
  }
  return full_groups * data_blocks_per_group * block_size + (rest == 0 ? 0 : rest - block_size);
}

// Where data block `block` of the volume lies: its data file, its place in that file and in
// its group.
struct block_place {
  std::uint64_t file_index = 0;
  std::uint64_t in_file = 0;
  std::uint64_t group = 0;
  std::uint64_t in_group = 0;
  explicit block_place(std::uint64_t block)
      : file_index(block / data_blocks_per_file),
        in_file(block % data_blocks_per_file),
        group(in_file / data_blocks_per_group),
        in_group(in_file % data_blocks_per_group) {}
};

// The data files' bytes [offset, offset + out.size()) of the volume, as they lie, unproven.
void read_data(const std::vector<data_file>& files, std::uint64_t offset,
               std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const std::uint64_t block = offset / block_size;
    const block_place place(block);
    // A group's data blocks are next to each other in the data file.
    const std::uint64_t group_end = (block - place.in_group + data_blocks_per_group) * block_size;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(group_end - offset, out.size()));
    files[static_cast<std::size_t>(place.file_index)].source->read(
        data_block_offset(place.in_file) + offset % block_size, out.first(count));
    out = out.subspan(count);
    offset += count;
  }
}

// Reads and proves blocks of the data files, for one thread: it keeps a hasher, a buffer and
// the one sub-hash block proven last.
class block_reader {
 public:
  explicit block_reader(const std::vector<data_file>& files, std::uint64_t size)
      : files_(files), size_(size) {}

  // Proves `bytes`, the volume's bytes from `offset` as a reader got them: each block they
  // touch must match its digest, with the block's bytes beside them read from its data file.
  void prove_bytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    const std::uint64_t end = offset + bytes.size();
    for (std::uint64_t block = offset / block_size; block * block_size < end; ++block) {
      const block_place place(block);
      const std::vector<std::uint8_t>& hashes = sub_hashes(place.file_index, place.group);
      const std::uint64_t block_start = block * block_size;
      const std::uint64_t block_end = std::min(size_, block_start + block_size);
      std::span<const std::uint8_t> whole;
      if (block_start >= offset && block_end <= end) {
        whole = bytes.subspan(static_cast<std::size_t>(block_start - offset),
                              static_cast<std::size_t>(block_end - block_start));
      } else {
        // A block the bytes share with others (a file's first or last, or one cut between two
        // of the caller's buffers): its other bytes come from the data file, the caller's from
        // the caller.
        const std::uint64_t from = std::max(offset, block_start);
        const std::uint64_t to = std::min(end, block_end);
        scratch_.resize(static_cast<std::size_t>(block_end - block_start));
        const std::span<std::uint8_t> assembled(scratch_);
        read_data(files_, block_start,
                  assembled.first(static_cast<std::size_t>(from - block_start)));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from - offset), to - from,
                    assembled.begin() + static_cast<std::ptrdiff_t>(from - block_start));
        read_data(files_, to, assembled.subspan(static_cast<std::size_t>(to - block_start)));
        whole = assembled;
      }
      prove(hasher_, whole, hashes, static_cast<std::size_t>(place.in_group * digest_size));
    }
  }

  // The volume's bytes [offset, offset + out.size()), inside its size, each of their blocks
  // proven before any of it is copied.
  void read(std::uint64_t offset, std::span<std::uint8_t> out) {
    while (!out.empty()) {
      const std::uint64_t block = offset / block_size;
      const block_place place(block);
      const std::uint64_t in_group = place.in_group;
      const data_file& file = files_[static_cast<std::size_t>(place.file_index)];
      const std::vector<std::uint8_t>& hashes = sub_hashes(place.file_index, place.group);

      // The blocks of this group that the request touches are next to each other in the data
      // file: one read brings them all, then each is proven before any of it is copied.
      const std::uint64_t group_end =
          std::min(size_, (block - in_group + data_blocks_per_group) * block_size);
      const std::uint64_t run_end = std::min<std::uint64_t>(group_end, offset + out.size());
      const std::uint64_t run_start = block * block_size;
      const std::uint64_t run_blocks = (run_end - run_start + block_size - 1) / block_size;
      const std::uint64_t run_bytes = std::min(run_blocks * block_size, size_ - run_start);
      // Whole blocks that the request wants entire go straight into it (the caller sees them
      // only once this returns); a request that starts or ends inside a block goes through the
      // scratch buffer.
      const bool whole = offset == run_start && run_end - offset == run_bytes;
      std::span<std::uint8_t> run;
      if (whole) {
        run = out.first(static_cast<std::size_t>(run_bytes));
      } else {
        scratch_.resize(static_cast<std::size_t>(run_bytes));
        run = scratch_;
      }
      file.source->read(data_block_offset(place.in_file), run);
      for (std::uint64_t i = 0; i < run_blocks; ++i) {
        const std::size_t from = static_cast<std::size_t>(i * block_size);
        const std::size_t length = static_cast<std::size_t>(
            std::min<std::uint64_t>(block_size, run_bytes - i * block_size));
        prove(hasher_, run.subspan(from, length), hashes,
              static_cast<std::size_t>((in_group + i) * digest_size));
      }
      const std::size_t count = static_cast<std::size_t>(run_end - offset);
      if (!whole) {
        const std::size_t skip = static_cast<std::size_t>(offset - run_start);
        std::copy_n(scratch_.begin() + static_cast<std::ptrdiff_t>(skip), count, out.begin());
      }
      out = out.subspan(count);
      offset += count;
    }
  }

 private:
  // The sub-hash block of a group, proven against its file's master block once and kept
  // while reads stay in that group.
  const std::vector<std::uint8_t>& sub_hashes(std::uint64_t file_index, std::uint64_t group) {
    if (cached_file_ != file_index || cached_group_ != group) {
      cached_file_ = files_.size();  // nothing cached until the new block is proven
      sub_hash_block_.resize(block_size);
      const data_file& file = files_[static_cast<std::size_t>(file_index)];
      file.source->read(sub_hash_offset(group), sub_hash_block_);
      prove(hasher_, sub_hash_block_, file.master, static_cast<std::size_t>(group * digest_size));
      cached_file_ = file_index;
      cached_group_ = group;
    }
    return sub_hash_block_;
  }

  const std::vector<data_file>& files_;
  std::uint64_t size_;
  platform::sha1_hasher hasher_;
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> sub_hash_block_;
  std::uint64_t cached_file_ = ~std::uint64_t{0};
  std::uint64_t cached_group_ = 0;
};

// The bytes of a container read unproven, and their proof with a block reader of its own.
class god_proof final : public byte_proof {
 public:
  god_proof(const std::vector<data_file>& files, std::uint64_t size)
      : files_(files), reader_(files, size), size_(size) {}
  void read_unproven(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset > size_ || out.size() > size_ - offset) {
      raise_short_read(platform::errc::end_of_file);
    }
    read_data(files_, offset, out);
  }
  void prove(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (offset > size_ || bytes.size() > size_ - offset) {
      raise_short_read(platform::errc::end_of_file);
    }
    reader_.prove_bytes(offset, bytes);
  }

 private:
  const std::vector<data_file>& files_;
  block_reader reader_;
  std::uint64_t size_;
};

// The partition the data files hold, each byte proven as it is read, or later by a proof of
// its own. The data files are image files or memory, which keep nothing between reads, so the
// reader's thread and any number of proofs read them at once.
class god_source final : public byte_source {
 public:
  explicit god_source(std::vector<data_file> files) : files_(std::move(files)) {
    for (const data_file& file : files_) {
      size_ += file.data_bytes;
    }
    reader_.emplace(files_, size_);
  }

  std::uint64_t size() const override { return size_; }

  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset > size_ || out.size() > size_ - offset) {
      raise_short_read(platform::errc::end_of_file);
    }
    reader_->read(offset, out);
  }

  std::unique_ptr<byte_proof> deferred_proof() const override {
    return std::make_unique<god_proof>(files_, size_);
  }

  // A data file holds its groups in the volume's order, each after its sub-hash block, so the
  // span from the first byte's place to the last one's in a data file also holds the sub-hash
  // blocks of the groups it reaches after the first.
  void will_read(std::uint64_t offset, std::uint64_t length) const noexcept override {
    if (offset >= size_ || length == 0) {
      return;
    }
    const std::uint64_t last = offset + std::min(length, size_ - offset) - 1;
    const block_place from(offset / block_size);
    const block_place to(last / block_size);
    for (std::uint64_t index = from.file_index; index <= to.file_index; ++index) {
      const std::uint64_t begin = index == from.file_index
                                      ? data_block_offset(from.in_file) + offset % block_size
                                      : data_block_offset(0);
      const std::uint64_t end = index == to.file_index
                                    ? data_block_offset(to.in_file) + last % block_size + 1
                                    : full_data_file_size;
      files_[static_cast<std::size_t>(index)].source->will_read(begin, end - begin);
    }
  }

 private:
  std::vector<data_file> files_;
  std::uint64_t size_ = 0;
  // The one reader's hasher, scratch and last sub-hash block (see byte_source).
  mutable std::optional<block_reader> reader_;
};

}  // namespace

bool is_god_header(const byte_source& header) {
  if (header.size() < god_header::content_type_at + 4) {
    return false;
  }
  std::array<std::uint8_t, god_header::magic_size> magic{};
  header.read(god_header::magic_at, magic);
  const auto is = [&](const char* text) {
    return std::equal(magic.begin(), magic.end(), text, [](std::uint8_t byte, char c) {
      return byte == static_cast<std::uint8_t>(c);
    });
  };
  if (!is("CON ") && !is("LIVE") && !is("PIRS")) {
    return false;
  }
  std::array<std::uint8_t, 4> type{};
  header.read(god_header::content_type_at, type);
  return decode_u32be(type, 0) == content_type_god;
}

std::u16string god_title(const byte_source& header) {
  std::array<std::uint8_t, god_header::title_name_size> field{};
  if (header.size() < god_header::title_name_at + field.size()) {
    return {};
  }
  header.read(god_header::title_name_at, field);
  std::u16string title;
  for (std::size_t at = 0; at < field.size(); at += 2) {
    const auto unit = static_cast<char16_t>((field[at] << 8) | field[at + 1]);
    if (unit == u'\0') {
      break;
    }
    title.push_back(unit);
  }
  return title;
}

std::unique_ptr<god_data_files> god_data_folder(const std::filesystem::path& header_path) {
  std::filesystem::path folder = header_path;
  folder += ".data";
  return std::make_unique<data_folder>(std::move(folder));
}

std::unique_ptr<byte_source> open_god_container(const byte_source& header_source,
                                                const god_data_files& files) {
  if (header_source.size() < god_header::encoded_size) {
    damaged();
  }
  std::array<std::uint8_t, god_header::encoded_size> bytes{};
  header_source.read(0, bytes);
  platform::sha1_hasher hasher;
  prove(hasher, god_header::signed_part(bytes), bytes, god_header::header_digest_at);
  const god_header header = god_header::decode(bytes);
  if (header.enhanced_layout() || header.start_block != 0) {
    throw std::runtime_error(disc_messages::god_unsupported);
  }
  const std::uint32_t count = header.data_file_count;
  if (count == 0 || count > max_data_files) {
    damaged();
  }

  std::vector<data_file> opened;
  opened.reserve(count);
  for (std::uint32_t index = 0; index < count; ++index) {
    data_file file;
    file.source = files.open(index);
    if (!file.source) {
      damaged();
    }
    file.data_bytes = data_bytes_of(file.source->size(), index + 1 == count);
    if (file.data_bytes == 0) {
      damaged();
    }
    opened.push_back(std::move(file));
  }
  if (files.present(count)) {
    damaged();
  }

  // Each master block is proven by the link before it: the header names Data0000's, and each
  // master names the next file's after the digests of its own sub-hash blocks.
  std::span<const std::uint8_t> link = header.first_master_digest;
  std::size_t link_at = 0;
  for (data_file& file : opened) {
    file.master.resize(block_size);
    file.source->read(0, file.master);
    prove(hasher, file.master, link, link_at);
    link = file.master;
    link_at = next_master_digest_at;
  }
  // A last data file cut or grown by any amount still has a size the layout allows; its last
  // block then no longer matches the digest of its sub-hash entry (or has only a zero entry).
  // Reading the last byte proves that block, so the container's size is proven at opening.
  auto source = std::make_unique<read_ahead_source>(std::make_unique<god_source>(std::move(opened)),
                                                    block_size);
  std::array<std::uint8_t, 1> last{};
  source->read(source->size() - 1, last);
  return source;
}

platform::sha1_digest_bytes god_sha1(platform::sha1_hasher& hasher,
                                     std::span<const std::uint8_t> bytes) {
  std::error_code error;
  const platform::sha1_digest_bytes digest = hasher.digest(bytes, error);
  if (error) {
    throw std::runtime_error(error.message());
  }
  return digest;
}

}  // namespace zorit
