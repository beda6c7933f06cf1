/*
 * Turns a flat run of bytes into an in-memory container and back. decode_god_input pulls fields
 * through a reader in a fixed order, has fix_digests rewrite the digests the flags ask for, then
 * cuts each file's bytes to its size. encode_god_input writes the same fields in the same order,
 * so the two have to change together. Files hold just their first bytes; reads past those give
 * zeros, both while digests are computed and through the sources memory_data_files opens.
 */
#include "god_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "disc/god_layout.h"
#include "disc/messages.h"
#include "platform/digest.h"

namespace zorit::fuzz {
namespace {

using namespace god;

class reader {
 public:
  explicit reader(std::span<const std::uint8_t> input) : input_(input) {}
  std::uint8_t u8() { return at_ < input_.size() ? input_[at_++] : 0; }
  std::uint32_t u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value |= static_cast<std::uint32_t>(u8()) << (8 * i);
    }
    return value;
  }
  // Gives exactly `count` bytes: with 3 left, take(5) returns those and two zeros. All of `count`
  // is allocated, so callers bound it first.
  god_bytes take(std::size_t count) {
    const std::size_t n = std::min(count, input_.size() - at_);
    god_bytes out(input_.begin() + static_cast<std::ptrdiff_t>(at_),
                  input_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    out.resize(count, 0);
    return out;
  }
  std::size_t left() const { return input_.size() - at_; }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t at_ = 0;
};

class memory_file_source final : public byte_source {
 public:
  explicit memory_file_source(const god_input::data_file& file) : file_(file) {}
  std::uint64_t size() const override { return file_.size; }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Subtracting instead of adding keeps a huge offset from wrapping past the test: for size 100,
    // offset 90 leaves 10, so a request for 20 throws.
    if (offset > file_.size || out.size() > file_.size - offset) {
      throw std::runtime_error(disc_messages::short_read);
    }
    file_.read(offset, out);
  }

 private:
  const god_input::data_file& file_;
};

void put(god_bytes& out, std::uint64_t at, const platform::sha1_digest_bytes& digest) {
  if (out.size() < at + digest.size()) {
    out.resize(static_cast<std::size_t>(at + digest.size()), 0);
  }
  std::copy(digest.begin(), digest.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// The groups whose sub-hash block starts inside the bytes the input gives, and inside the file.
std::uint64_t groups_given(const god_input::data_file& file) {
  std::uint64_t groups = 0;
  // One given byte of a sub-hash block is enough, as the rest reads as zeros, but the whole block
  // has to fit in the file.
  while (groups < groups_per_file && sub_hash_offset(groups) < file.head.size() &&
         sub_hash_offset(groups) + block_size <= file.size) {
    ++groups;
  }
  return groups;
}

void fix_digests(god_input& decoded, std::uint8_t flags) {
  platform::sha1_hasher hasher;
  god_bytes block(block_size);
  if (flags & fix_data_digests) {
    for (god_input::data_file& file : decoded.files) {
      for (std::uint64_t g = 0; g < groups_given(file); ++g) {
        god_bytes sub(block_size);
        // Starting from the block's present content keeps the entries for data blocks past the
        // file's end as the input had them.
        file.read(sub_hash_offset(g), sub);
        for (std::uint64_t k = 0; k < data_blocks_per_group; ++k) {
          const std::uint64_t at = data_block_offset(g * data_blocks_per_group + k);
          if (at >= file.size) {
            break;
          }
          // The last data block may be short and is hashed at its real length: with 100 bytes
          // left, the digest covers 100, without padding.
          const std::uint64_t length = std::min<std::uint64_t>(block_size, file.size - at);
          block.resize(static_cast<std::size_t>(length));
          file.read(at, block);
          const auto digest = god_sha1(hasher, block);
          std::copy(digest.begin(), digest.end(),
                    sub.begin() + static_cast<std::ptrdiff_t>(k * digest_size));
        }
        god_bytes& head = file.head;
        if (head.size() < sub_hash_offset(g) + block_size) {
          head.resize(static_cast<std::size_t>(sub_hash_offset(g) + block_size), 0);
        }
        std::copy(sub.begin(), sub.end(),
                  head.begin() + static_cast<std::ptrdiff_t>(sub_hash_offset(g)));
      }
    }
  }
  if (flags & fix_master_digests) {
    platform::sha1_digest_bytes next{};
    // Runs from the last file to the first because a master block stores the digest of the next
    // file's master block, carried in `next`. Testing before decrementing visits 1 then 0 for two
    // files and ends at once for none.
    for (std::size_t i = decoded.files.size(); i-- > 0;) {
      god_input::data_file& file = decoded.files[i];
      if (file.size < block_size) {
        continue;
      }
      god_bytes sub(block_size);
      for (std::uint64_t g = 0; g < groups_given(file); ++g) {
        file.read(sub_hash_offset(g), sub);
        put(file.head, g * digest_size, god_sha1(hasher, sub));
      }
      if (i + 1 < decoded.files.size()) {
        put(file.head, next_master_digest_at, next);
      }
      // Read only after the puts above, because this digest must cover the entries just written.
      god_bytes master(block_size);
      file.read(0, master);
      next = god_sha1(hasher, master);
      if (i == 0 && decoded.header.size() >= god_header::first_master_digest_at + digest_size) {
        std::copy(next.begin(), next.end(),
                  decoded.header.begin() +
                      static_cast<std::ptrdiff_t>(god_header::first_master_digest_at));
      }
    }
  }
  if ((flags & fix_header_digest) && decoded.header.size() >= god_header::encoded_size) {
    const auto digest =
        god_sha1(hasher, std::span<const std::uint8_t>(decoded.header)
                             .subspan(god_header::header_digest_from,
                                      god_header::encoded_size - god_header::header_digest_from));
    std::copy(digest.begin(), digest.end(),
              decoded.header.begin() + static_cast<std::ptrdiff_t>(god_header::header_digest_at));
  }
}

}  // namespace

// Zeros `out`, then lays the held bytes over it: with a 10-byte head, offset 8 and 4 bytes asked,
// two come from head and two stay zero. `size` is not checked here; memory_file_source does that.
void god_input::data_file::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::fill(out.begin(), out.end(), 0);
  if (offset < head.size()) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), head.size() - offset));
    std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
  }
}

god_input decode_god_input(std::span<const std::uint8_t> input) {
  reader in(input);
  god_input decoded;
  const std::uint8_t flags = in.u8();
  const std::uint16_t header_length =
      static_cast<std::uint16_t>(in.u8() | (static_cast<std::uint16_t>(in.u8()) << 8));
  // Consumes 0x400 bytes whatever the header's length, so the next fields stay at a fixed
  // position. The resize then cuts or extends: length 0x1000 adds 0xC00 zeros.
  decoded.header = in.take(god_header_head);
  decoded.header.resize(header_length, 0);
  const std::size_t count = in.u8() % 4;
  for (std::size_t i = 0; i < count; ++i) {
    god_input::data_file file;
    file.size = std::min<std::uint64_t>(in.u32(), full_data_file_size);
    const std::uint32_t given = in.u32();
    // Bounding by the bytes left keeps a large length field from forcing a large allocation: 4000
    // claimed for a 5000-byte file with 300 left takes 300.
    file.head =
        in.take(static_cast<std::size_t>(std::min<std::uint64_t>({given, file.size, in.left()})));
    decoded.files.push_back(std::move(file));
  }
  fix_digests(decoded, flags);
  // Fixing may have written past a file's end only where the file is too small to hold a
  // block; the file keeps its size.
  for (god_input::data_file& file : decoded.files) {
    if (file.head.size() > file.size) {
      file.head.resize(static_cast<std::size_t>(file.size));
    }
  }
  return decoded;
}

// Pass at most 3 files: the decoder takes the count modulo 4 and would read 4 as none. No head may
// exceed its file's size, or the decoder would take the surplus for the next file's fields.
god_bytes encode_god_input(std::uint8_t flags, std::uint16_t header_size_value,
                           std::span<const std::uint8_t> header_head,
                           const std::vector<god_input::data_file>& files) {
  god_bytes out;
  out.push_back(flags);
  out.push_back(static_cast<std::uint8_t>(header_size_value));
  out.push_back(static_cast<std::uint8_t>(header_size_value >> 8));
  god_bytes head(header_head.begin(), header_head.end());
  head.resize(god_header_head, 0);
  out.insert(out.end(), head.begin(), head.end());
  out.push_back(static_cast<std::uint8_t>(files.size()));
  const auto u32 = [&](std::uint64_t value) {
    for (int i = 0; i < 4; ++i) {
      out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  };
  for (const god_input::data_file& file : files) {
    u32(file.size);
    u32(file.head.size());
    out.insert(out.end(), file.head.begin(), file.head.end());
  }
  return out;
}

// The source refers to the element inside files_, so the vector must outlive it and not reallocate
// meanwhile.
std::unique_ptr<byte_source> memory_data_files::open(std::uint32_t index) const {
  if (index >= files_.size()) {
    return nullptr;
  }
  return std::make_unique<memory_file_source>(files_[index]);
}

}  // namespace zorit::fuzz
