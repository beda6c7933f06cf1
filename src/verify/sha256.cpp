#include "verify/sha256.h"

#include <stdexcept>
#include <system_error>

#include "platform/digest.h"

namespace zorit {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  std::error_code error;
  const auto digest = platform::sha256_digest(bytes, error);
  if (error) {
    throw std::runtime_error(error.message());
  }
  return hex_digest(digest);
}

std::string hex_digest(std::span<const std::uint8_t> digest) {
  constexpr std::string_view alphabet = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    text.push_back(alphabet[byte >> 4]);
    text.push_back(alphabet[byte & 0x0F]);
  }
  return text;
}

bool digest_matches(std::string_view digest, std::string_view expected) {
  return digest.size() == 64 && digest == expected;
}

}  // namespace zorit
