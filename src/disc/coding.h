// Coding of on-disc integers in byte spans: little-endian as XDVDFS and most of a container's
// header store them, big-endian where the container's header says so. Every access is
// bounds-checked: callers check the disc's own limits first and raise the disc's messages, so an
// access past the end here is a programming error and raises std::out_of_range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace zorit {

inline std::span<const std::uint8_t> checked_bytes(std::span<const std::uint8_t> bytes,
                                                   std::size_t at, std::size_t count) {
  if (at > bytes.size() || count > bytes.size() - at) {
    throw std::out_of_range("read past the end of a disc buffer");
  }
  return bytes.subspan(at, count);
}

// The `N` bytes from `at`, as a span of fixed size for decoding a record.
template <std::size_t N>
std::span<const std::uint8_t, N> checked_record(std::span<const std::uint8_t> bytes,
                                                std::size_t at) {
  return checked_bytes(bytes, at, N).template first<N>();
}

inline std::uint16_t decode_u16le(std::span<const std::uint8_t> bytes, std::size_t at) {
  const auto b = checked_bytes(bytes, at, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t decode_u32le(std::span<const std::uint8_t> bytes, std::size_t at) {
  const auto b = checked_bytes(bytes, at, 4);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

inline std::uint32_t decode_u24le(std::span<const std::uint8_t> bytes, std::size_t at) {
  const auto b = checked_bytes(bytes, at, 3);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16);
}

inline std::uint32_t decode_u32be(std::span<const std::uint8_t> bytes, std::size_t at) {
  const auto b = checked_bytes(bytes, at, 4);
  return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
         (static_cast<std::uint32_t>(b[2]) << 8) | static_cast<std::uint32_t>(b[3]);
}

inline std::uint8_t decode_u8(std::span<const std::uint8_t> bytes, std::size_t at) {
  return checked_bytes(bytes, at, 1)[0];
}

inline void encode_u16le(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
  if (at > bytes.size() || bytes.size() - at < 2) {
    throw std::out_of_range("write past the end of a disc buffer");
  }
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void encode_u32le(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  if (at > bytes.size() || bytes.size() - at < 4) {
    throw std::out_of_range("write past the end of a disc buffer");
  }
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace zorit
