#include "platform/digest.h"

// The one-off digests, the same on every system; each system supplies the hasher.
namespace zorit::platform {

sha1_digest_bytes sha1_digest(std::span<const std::uint8_t> bytes, std::error_code& error) {
  sha1_digest_bytes out{};
  hasher(digest_algorithm::sha1).digest(bytes, out, error);
  return out;
}

sha256_digest_bytes sha256_digest(std::span<const std::uint8_t> bytes, std::error_code& error) {
  sha256_digest_bytes out{};
  hasher(digest_algorithm::sha256).digest(bytes, out, error);
  return out;
}

}  // namespace zorit::platform
