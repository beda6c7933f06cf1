/*
 * Turns fuzz input bytes into a sparse in-memory image, and writes inputs that decode back to a
 * chosen one. decode_walk_input builds the segments; reads then pass through layout_source, which
 * refuses a range past the end before image_layout assembles the bytes. Input that ends early is
 * filled up with zeros rather than rejected. Encoders and decoder must agree on the order: form
 * byte, root fields or descriptor, payload.
 */
#include "walk_input.h"

#include <algorithm>
#include <stdexcept>

#include "disc/coding.h"
#include "disc/messages.h"

namespace zorit::fuzz {
namespace {

constexpr std::size_t descriptor_size = volume_descriptor::encoded_size;
constexpr std::size_t root_fields_size = 8;

// Little-endian, with bytes past the end of `data` taken as zero: the two bytes 34 12 alone give
// 0x1234.
std::uint32_t u32_at(std::span<const std::uint8_t> data, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t byte = at + i < data.size() ? data[at + i] : 0;
    value |= byte << (8 * i);
  }
  return value;
}

}  // namespace

bytes image_layout::read(std::uint64_t offset, std::uint64_t length) const {
  bytes out(static_cast<std::size_t>(length));
  read(offset, out);
  return out;
}

void image_layout::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::fill(out.begin(), out.end(), 0);
  for (const segment& s : segments) {
    // The part of the request that this segment covers, in file offsets; without an overlap `from`
    // is not below `to`. For 10 bytes at 100 and a segment of 20 bytes at 105, bytes 105 to 109
    // land in `out` from index 5.
    const std::uint64_t from = std::max(offset, s.offset);
    const std::uint64_t to = std::min(offset + out.size(), s.offset + s.data.size());
    if (from < to) {
      std::copy(s.data.begin() + static_cast<std::ptrdiff_t>(from - s.offset),
                s.data.begin() + static_cast<std::ptrdiff_t>(to - s.offset),
                out.begin() + static_cast<std::ptrdiff_t>(from - offset));
    }
  }
}

void layout_source::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Comparing with the space left, instead of adding offset and length, keeps a huge offset from
  // wrapping round and passing.
  if (offset > layout_.size || out.size() > layout_.size - offset) {
    throw std::runtime_error(disc_messages::short_read);
  }
  layout_.read(offset, out);
}

bytes well_formed_descriptor(std::uint32_t root_sector, std::uint32_t root_size) {
  const auto encoded = volume_descriptor{true, true, root_sector, root_size}.encode();
  return bytes(encoded.begin(), encoded.end());
}

image_layout decode_walk_input(std::span<const std::uint8_t> input) {
  image_layout layout;
  if (input.empty()) {
    return layout;
  }
  const std::uint8_t form = input[0];
  std::span<const std::uint8_t> rest = input.subspan(1);
  if ((form & laid_out_form) == 0) {
    layout.segments.push_back({0, bytes(rest.begin(), rest.end())});
    layout.size = rest.size();
    return layout;
  }
  const std::uint64_t base = game_partition_offsets[(form & 0x07) % game_partition_offsets.size()];
  bytes descriptor;
  if ((form & verbatim_descriptor) != 0) {
    const std::size_t taken = std::min(rest.size(), descriptor_size);
    descriptor.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(taken));
    descriptor.resize(descriptor_size, 0);
    rest = rest.subspan(taken);
  } else {
    descriptor = well_formed_descriptor(u32_at(rest, 0), u32_at(rest, 4));
    // With fewer than 8 bytes left, u32_at has read the missing ones as zero and the payload is
    // empty.
    rest = rest.subspan(std::min(rest.size(), root_fields_size));
  }
  layout.segments.push_back({base + descriptor_offset, std::move(descriptor)});
  layout.segments.push_back({base + payload_offset_in_partition, bytes(rest.begin(), rest.end())});
  layout.size = base + payload_offset_in_partition + rest.size();
  return layout;
}

bytes encode_raw(std::span<const std::uint8_t> image) {
  bytes out(1 + image.size(), 0x00);
  std::copy(image.begin(), image.end(), out.begin() + 1);
  return out;
}

bytes encode_laid_out(std::size_t candidate, std::uint32_t root_sector, std::uint32_t root_size,
                      std::span<const std::uint8_t> payload) {
  bytes out(1 + root_fields_size + payload.size());
  // `candidate` must fit in bits 0-2: a value of 8 would set verbatim_descriptor and change how
  // the rest is decoded.
  out[0] = static_cast<std::uint8_t>(laid_out_form | candidate);
  encode_u32le(out, 1, root_sector);
  encode_u32le(out, 5, root_size);
  std::copy(payload.begin(), payload.end(), out.begin() + 1 + root_fields_size);
  return out;
}

bytes encode_laid_out_verbatim(std::size_t candidate, std::span<const std::uint8_t> descriptor,
                               std::span<const std::uint8_t> payload) {
  bytes out(1 + descriptor_size + payload.size(), 0);
  out[0] = static_cast<std::uint8_t>(laid_out_form | verbatim_descriptor | candidate);
  // A longer descriptor is cut and a shorter one keeps the zeros behind it, so the payload starts
  // at the same byte either way.
  std::copy_n(descriptor.begin(), std::min(descriptor.size(), descriptor_size), out.begin() + 1);
  std::copy(payload.begin(), payload.end(), out.begin() + 1 + descriptor_size);
  return out;
}

}  // namespace zorit::fuzz
