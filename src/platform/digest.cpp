#include "platform/digest.h"

#include "platform/errors.h"

// The one-off digests, the same on every system; each system supplies the hasher.
namespace zorit::platform {

std::error_code hasher::failure(bool set_up) const {
  if (algorithm_ == digest_algorithm::sha1) {
    return set_up ? errc::sha1_failed : errc::sha1_unavailable;
  }
  return set_up ? errc::sha256_failed : errc::sha256_unavailable;
}

sha256_digest_bytes sha256_digest(std::span<const std::uint8_t> bytes, std::error_code& error) {
  sha256_digest_bytes out{};
  hasher(digest_algorithm::sha256).digest(bytes, out, error);
  return out;
}

}  // namespace zorit::platform
