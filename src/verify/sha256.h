// SHA-256 of bytes in memory as 64 lower-case hexadecimal characters, and the comparison
// of such a text with an expected digest.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorit {

std::string sha256_hex(std::span<const std::uint8_t> bytes);

// A digest's bytes as lower-case hexadecimal characters, two for each byte.
std::string hex_digest(std::span<const std::uint8_t> digest);

// A match needs exactly 64 characters, all equal byte for byte (so case-sensitive).
bool digest_matches(std::string_view digest, std::string_view expected);

}  // namespace zorit
