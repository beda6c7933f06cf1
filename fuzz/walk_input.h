// How a fuzz input becomes a disc image, held in memory. The fuzz target, its replay driver
// and the seed generator share this one definition.
//
// A volume descriptor cannot be found before byte 67,584 of an image, so an image taken
// verbatim from the input is mostly padding that mutations waste their time on. The first
// input byte therefore chooses between two forms:
//
//   bit 0x80 clear ("raw"): the remaining bytes are the image file, verbatim. Any image at
//     all can be expressed this way, however damaged.
//   bit 0x80 set ("laid out"): the image is the game partition of one candidate offset,
//     chosen by bits 0-2 (value modulo 5). Zeros fill the file up to the partition's volume
//     descriptor at sector 32. With bit 0x08 set, the next 2,048 input bytes are the
//     descriptor verbatim (zero-padded if the input ends early); otherwise the next 8 bytes
//     are the root directory's sector and size, and the descriptor is the well-formed one
//     that names them. Every remaining byte follows from sector 33 of the partition on, and
//     the image ends with the last of them. Directory extents and file data written by the
//     image builder start at sector 33, so a well-formed image keeps all its structure in a
//     few kilobytes of input, and sector numbers in the input mean what they say.
// Bits 0x10-0x40 of the first byte are ignored.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "disc/byte_source.h"
#include "disc/layout.h"

namespace zorit::fuzz {

using bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t laid_out_form = 0x80;
inline constexpr std::uint8_t verbatim_descriptor = 0x08;
// Sector 33, right after the volume descriptor.
inline constexpr std::uint64_t payload_offset_in_partition =
    descriptor_offset + volume_descriptor::encoded_size;

// An image as segments of bytes in a file of `size` bytes that is zero everywhere else.
struct image_layout {
  struct segment {
    std::uint64_t offset = 0;
    bytes data;
  };
  std::vector<segment> segments;  // ascending, not overlapping, all inside `size`
  std::uint64_t size = 0;

  // Bytes [offset, offset + length); the range must lie inside `size`.
  bytes read(std::uint64_t offset, std::uint64_t length) const;
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const;
};

// The layout as the disc layer's byte source, read straight from its segments: an image whose
// partition starts 265 MB in costs only the bytes of its input, as a sparse file would. It
// refuses reads past the end as the memory source does. The layout must outlive it.
class layout_source final : public byte_source {
 public:
  explicit layout_source(const image_layout& layout) : layout_(layout) {}
  std::uint64_t size() const override { return layout_.size; }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  const image_layout& layout_;
};

image_layout decode_walk_input(std::span<const std::uint8_t> input);

bytes encode_raw(std::span<const std::uint8_t> image);
// `candidate` indexes the partition offsets; `payload` starts at sector 33.
bytes encode_laid_out(std::size_t candidate, std::uint32_t root_sector, std::uint32_t root_size,
                      std::span<const std::uint8_t> payload);
bytes encode_laid_out_verbatim(std::size_t candidate, std::span<const std::uint8_t> descriptor,
                               std::span<const std::uint8_t> payload);

// The well-formed descriptor naming the given root directory.
bytes well_formed_descriptor(std::uint32_t root_sector, std::uint32_t root_size);

}  // namespace zorit::fuzz
