// Fuzz target: a Games on Demand container from memory (see god_input.h), opened, read and
// walked, against an oracle rather than only surviving:
//   - every failure is a plain runtime error with one of the messages listed below;
//   - opening fails exactly when a plain second reading of the container below (every digest
//     recomputed from the bytes, the sizes from a walk over the groups) says it must, with the
//     same message;
//   - an opened container has the size that reading gives, and every read returns exactly the
//     bytes of the data blocks, or fails as damaged exactly when a block it covers (or its
//     sub-hash block) does not match its digest;
//   - the disc inside opens and walks with the tool's own messages only.
// A broken oracle prints what differs and aborts, which libFuzzer reports as a crash.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "disc/god_container.h"
#include "disc/god_layout.h"
#include "disc/messages.h"
#include "god_input.h"
#include "oracle.h"
#include "platform/digest.h"

namespace zorit::fuzz {
namespace {

using namespace god;

const std::set<std::string> container_messages = {disc_messages::god_damaged,
                                                  disc_messages::god_unsupported};

// The disc inside a proven container: the partition scan's and the walk's messages, and damage
// found in a block the walk reads.
const std::set<std::string> disc_failures = {
    disc_messages::god_damaged,      disc_messages::damaged_descriptor,
    disc_messages::no_partition,     disc_messages::invalid_directory_size,
    disc_messages::directory_cycle,  disc_messages::node_cycle,
    disc_messages::invalid_node,     disc_messages::invalid_entry_length,
    disc_messages::invalid_name,     disc_messages::unsafe_name,
    disc_messages::reserved_name,    disc_messages::duplicate_entry,
    disc_messages::too_many_entries, disc_messages::entry_outside_image,
    disc_messages::path_too_long,    disc_messages::extent_outside_image,
};

constexpr const char* oracle = "container";

god_bytes bytes_of(const god_input::data_file& file, std::uint64_t offset, std::uint64_t length) {
  god_bytes out(static_cast<std::size_t>(length));
  file.read(offset, out);
  return out;
}

bool digest_at(const platform::sha1_digest_bytes& digest, const god_bytes& in, std::uint64_t at) {
  return std::equal(digest.begin(), digest.end(), in.begin() + static_cast<std::ptrdiff_t>(at));
}

// The plain second reading: where each data block lies and whether it is proven.
struct reference {
  std::string failure;
  std::vector<std::uint64_t> data_bytes;  // per file
  std::uint64_t size = 0;
  const god_input* input = nullptr;
  mutable platform::sha1_hasher hasher;

  // Volume block `v`: its file, its offset there and its length.
  struct place {
    std::size_t file;
    std::uint64_t offset;
    std::uint64_t length;
    std::uint64_t group;
    std::uint64_t in_group;
  };
  place where(std::uint64_t v) const {
    std::uint64_t before = 0;
    std::size_t f = 0;
    while (v * block_size >= before + data_bytes[f]) {
      before += data_bytes[f];
      ++f;
    }
    const std::uint64_t b = v - before / block_size;
    const std::uint64_t length = std::min(block_size, before + data_bytes[f] - v * block_size);
    return {f,
            block_size + (b / data_blocks_per_group) * group_size + block_size +
                (b % data_blocks_per_group) * block_size,
            length, b / data_blocks_per_group, b % data_blocks_per_group};
  }
  bool proven(std::uint64_t v) const {
    const place p = where(v);
    const god_input::data_file& file = input->files[p.file];
    const god_bytes master = bytes_of(file, 0, block_size);
    const god_bytes sub = bytes_of(file, block_size + p.group * group_size, block_size);
    if (!digest_at(god_sha1(hasher, sub), master, p.group * digest_size)) {
      return false;
    }
    return digest_at(god_sha1(hasher, bytes_of(file, p.offset, p.length)), sub,
                     p.in_group * digest_size);
  }
  god_bytes bytes(std::uint64_t v) const {
    const place p = where(v);
    return bytes_of(input->files[p.file], p.offset, p.length);
  }
};

std::uint32_t u32le_at(const god_bytes& in, std::size_t at) {
  return static_cast<std::uint32_t>(in[at]) | (static_cast<std::uint32_t>(in[at + 1]) << 8) |
         (static_cast<std::uint32_t>(in[at + 2]) << 16) |
         (static_cast<std::uint32_t>(in[at + 3]) << 24);
}

void reference_open(const god_input& in, reference& ref) {
  ref.input = &in;
  const god_bytes& h = in.header;
  if (h.size() < god_header::encoded_size) {
    ref.failure = disc_messages::god_damaged;
    return;
  }
  if (!digest_at(
          god_sha1(ref.hasher, std::span<const std::uint8_t>(h).subspan(
                                   god_header::header_digest_from,
                                   god_header::encoded_size - god_header::header_digest_from)),
          h, god_header::header_digest_at)) {
    ref.failure = disc_messages::god_damaged;
    return;
  }
  if ((h[god_header::features_at] & enhanced_layout_bit) || h[god_header::start_block_at] ||
      h[god_header::start_block_at + 1] || h[god_header::start_block_at + 2]) {
    ref.failure = disc_messages::god_unsupported;
    return;
  }
  const std::uint32_t count = u32le_at(h, god_header::data_file_count_at);
  if (count == 0 || count > max_data_files || count != in.files.size()) {
    ref.failure = disc_messages::god_damaged;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t size = in.files[i].size;
    std::uint64_t data = 0;
    if (i + 1 < count) {
      data = size == full_data_file_size ? data_blocks_per_file * block_size : 0;
    } else if (size > block_size) {
      // Group by group: a sub-hash block, then at least one byte of data.
      std::uint64_t left = size - block_size;
      std::uint64_t groups = 0;
      while (left > block_size && groups < groups_per_file) {
        const std::uint64_t taken = std::min(left - block_size, data_blocks_per_group * block_size);
        data += taken;
        left -= block_size + taken;
        ++groups;
      }
      if (left != 0) {
        data = 0;
      }
    }
    if (data == 0) {
      ref.failure = disc_messages::god_damaged;
      return;
    }
    ref.data_bytes.push_back(data);
    ref.size += data;
  }
  god_bytes link = h;
  std::uint64_t link_at = god_header::first_master_digest_at;
  for (std::size_t i = 0; i < count; ++i) {
    god_bytes master = bytes_of(in.files[i], 0, block_size);
    if (!digest_at(god_sha1(ref.hasher, master), link, link_at)) {
      ref.failure = disc_messages::god_damaged;
      return;
    }
    link = std::move(master);
    link_at = next_master_digest_at;
  }
  if (!ref.proven((ref.size - 1) / block_size)) {
    ref.failure = disc_messages::god_damaged;
  }
}

// Reads [offset, offset + length) and checks it against the reference.
void check_read(const byte_source& container, const reference& ref, std::uint64_t offset,
                std::uint64_t length) {
  bool all_proven = true;
  god_bytes expected;
  for (std::uint64_t v = offset / block_size; v * block_size < offset + length; ++v) {
    all_proven = all_proven && ref.proven(v);
    const god_bytes block = ref.bytes(v);
    const std::uint64_t from = std::max(offset, v * block_size) - v * block_size;
    const std::uint64_t to =
        std::min(offset + length, v * block_size + block.size()) - v * block_size;
    expected.insert(expected.end(), block.begin() + static_cast<std::ptrdiff_t>(from),
                    block.begin() + static_cast<std::ptrdiff_t>(to));
  }
  god_bytes got(static_cast<std::size_t>(length));
  try {
    container.read(offset, got);
  } catch (const std::exception& e) {
    message_of(oracle, e, {disc_messages::god_damaged});
    if (all_proven) {
      oracle_broken(oracle, "a read of proven blocks failed at " + std::to_string(offset));
    }
    return;
  }
  if (!all_proven) {
    oracle_broken(oracle, "a read of an unproven block succeeded at " + std::to_string(offset));
  }
  if (got != expected) {
    oracle_broken(oracle, "a read returned other bytes at " + std::to_string(offset));
  }
}

void run_one(const std::uint8_t* data, std::size_t size) {
  const god_input input = decode_god_input({data, size});
  reference ref;
  reference_open(input, ref);

  const memory_source header(input.header);
  const memory_data_files files(input.files);
  std::unique_ptr<byte_source> container;
  std::string failure;
  try {
    container = open_god_container(header, files);
  } catch (const std::exception& e) {
    failure = message_of(oracle, e, container_messages);
  }
  if (failure != ref.failure) {
    oracle_broken(oracle,
                  "opening failed with \"" + failure + "\", reference \"" + ref.failure + "\"");
  }
  if (!container) {
    return;
  }
  if (container->size() != ref.size) {
    oracle_broken(oracle, "container size " + std::to_string(container->size()) + ", reference " +
                              std::to_string(ref.size));
  }
  // Reads in the first mebibytes, across block and group edges, and at the end.
  constexpr std::uint64_t step = 61 * 1024 + 3;
  for (std::uint64_t at = 0; at < std::min<std::uint64_t>(ref.size, 4 << 20); at += step) {
    check_read(*container, ref, at, std::min(step + 2048, ref.size - at));
  }
  check_read(*container, ref, ref.size - std::min<std::uint64_t>(ref.size, 9000),
             std::min<std::uint64_t>(ref.size, 9000));

  try {
    const disc_image image(std::move(container));
    list_files(image);
  } catch (const std::exception& e) {
    message_of(oracle, e, disc_failures);
  }
}

}  // namespace
}  // namespace zorit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorit::fuzz::run_one(data, size);
  return 0;
}
