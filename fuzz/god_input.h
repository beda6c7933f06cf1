// How a fuzz input becomes a Games on Demand container held in memory: a header file and its
// data files. The container fuzz target, its replay and its seed generator share it.
//
//   byte 0        flags: 0x04 puts the right digest of every data block that the input holds
//                 into its sub-hash block, 0x02 the right digest of every sub-hash block held
//                 and of the next file's master block into each master block and Data0000's
//                 into the header, 0x01 the header's own digest (in that order, so that all
//                 three make every digest right, and none leaves the input's own bytes)
//   bytes 1-2     the header file's size, little-endian
//   0x400 bytes   the header's first bytes (magic, digests, content type, layout, count); the
//                 rest of the header is zero
//   1 byte        how many data files are there (value modulo 4)
//   per file      its size (4 bytes, little-endian, at most a full data file), the length of
//                 the bytes given (4 bytes), then those bytes from the file's start; the rest
//                 of the file is zero
// Input that ends early reads as zeros.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "disc/god_container.h"
#include "platform/digest.h"

namespace zorit::fuzz {

using god_bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t fix_data_digests = 0x04;
inline constexpr std::uint8_t fix_master_digests = 0x02;
inline constexpr std::uint8_t fix_header_digest = 0x01;
inline constexpr std::size_t god_header_head = 0x400;

struct god_input {
  struct data_file {
    std::uint64_t size = 0;
    god_bytes head;  // the file's first bytes; zeros follow up to `size`
    // The file's bytes [offset, offset + out.size()), inside `size`.
    void read(std::uint64_t offset, std::span<std::uint8_t> out) const;
  };
  god_bytes header;
  std::vector<data_file> files;
};

god_input decode_god_input(std::span<const std::uint8_t> input);

// An input that decodes to this header's first bytes and these files (with the given flags).
god_bytes encode_god_input(std::uint8_t flags, std::uint16_t header_size,
                           std::span<const std::uint8_t> header_head,
                           const std::vector<god_input::data_file>& files);

// The decoded files as a container's data files; nothing is there beyond the last.
class memory_data_files final : public god_data_files {
 public:
  explicit memory_data_files(const std::vector<god_input::data_file>& files) : files_(files) {}
  std::unique_ptr<byte_source> open(std::uint32_t index) const override;
  bool present(std::uint32_t index) const override { return index < files_.size(); }

 private:
  const std::vector<god_input::data_file>& files_;
};

}  // namespace zorit::fuzz
