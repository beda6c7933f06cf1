/*
 * Converts the volume descriptor and the directory entry header between their little-endian disc
 * bytes and their structs. Each encode mirrors its decode through the same position constants, so
 * a record survives the round trip.
 */
#include "disc/layout.h"

#include <algorithm>

#include "disc/coding.h"

namespace zorit {
namespace {

bool has_magic_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  const auto found = checked_bytes(bytes, at, volume_magic.size());
  return std::equal(
      found.begin(), found.end(), volume_magic.begin(),
      [](std::uint8_t byte, char expected) { return byte == static_cast<std::uint8_t>(expected); });
}

void put_magic_at(std::span<std::uint8_t> bytes, std::size_t at) {
  // subspan checks no bounds, so `at` must leave room for 20 bytes; the tail magic at 2028 ends
  // exactly at 2048.
  std::transform(volume_magic.begin(), volume_magic.end(),
                 bytes.subspan(at, volume_magic.size()).begin(),
                 [](char c) { return static_cast<std::uint8_t>(c); });
}

}  // namespace

volume_descriptor volume_descriptor::decode(std::span<const std::uint8_t, encoded_size> bytes) {
  // The values follow the struct's member order. The root fields are decoded even when a magic is
  // missing, so callers test the flags first.
  return {has_magic_at(bytes, head_magic_at), has_magic_at(bytes, tail_magic_at),
          decode_u32le(bytes, root_sector_at), decode_u32le(bytes, root_size_at)};
}

std::array<std::uint8_t, volume_descriptor::encoded_size> volume_descriptor::encode() const {
  std::array<std::uint8_t, encoded_size> out{};
  if (head_magic) {
    put_magic_at(out, head_magic_at);
  }
  if (tail_magic) {
    put_magic_at(out, tail_magic_at);
  }
  encode_u32le(out, root_sector_at, root_sector);
  encode_u32le(out, root_size_at, root_size);
  return out;
}

directory_entry directory_entry::decode(std::span<const std::uint8_t, header_size> bytes) {
  // Member order matters here too: left and right share a type, so swapping them would still
  // compile.
  return {decode_u16le(bytes, left_at),    decode_u16le(bytes, right_at),
          decode_u32le(bytes, sector_at),  decode_u32le(bytes, size_at),
          decode_u8(bytes, attributes_at), decode_u8(bytes, name_length_at)};
}

std::array<std::uint8_t, directory_entry::header_size> directory_entry::encode() const {
  // Holds the 14 header bytes only; the name that name_length counts is not written.
  std::array<std::uint8_t, header_size> out{};
  encode_u16le(out, left_at, left);
  encode_u16le(out, right_at, right);
  encode_u32le(out, sector_at, sector);
  encode_u32le(out, size_at, size);
  out[attributes_at] = attributes;
  out[name_length_at] = name_length;
  return out;
}

}  // namespace zorit
