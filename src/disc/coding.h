// Little-endian decoding of on-disc integers from byte spans. Every read is bounds-checked:
// callers check the disc's own limits first and raise the disc's messages, so a read past
// the end here is a programming error and raises std::out_of_range.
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

inline std::uint16_t decode_u16le(std::span<const std::uint8_t> bytes, std::size_t at) {
  const auto b = checked_bytes(bytes, at, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t decode_u32le(std::span<const std::uint8_t> bytes, std::size_t at) {
  const auto b = checked_bytes(bytes, at, 4);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

inline std::uint8_t decode_u8(std::span<const std::uint8_t> bytes, std::size_t at) {
  return checked_bytes(bytes, at, 1)[0];
}

}  // namespace zorit
