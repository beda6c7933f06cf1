// SHA-1 from the platform's cryptographic service: OpenSSL's libcrypto on POSIX, CNG on Windows.
// A sha1_hasher holds the algorithm for many digests, so that hashing a container block by block
// pays the setup once. A digest sets errc::sha1_unavailable when the algorithm cannot be had and
// errc::sha1_failed for any later failure; each reads as the sentence the tool reports.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>

namespace zorit::platform {

using sha1_digest_bytes = std::array<std::uint8_t, 20>;

class sha1_hasher {
 public:
  // Sets the algorithm up; a failure shows in every digest.
  sha1_hasher();
  ~sha1_hasher();
  sha1_hasher(sha1_hasher&&) noexcept;
  sha1_hasher& operator=(sha1_hasher&&) noexcept;
  sha1_hasher(const sha1_hasher&) = delete;
  sha1_hasher& operator=(const sha1_hasher&) = delete;

  // The digest of `bytes` alone; nothing carries over from an earlier call.
  sha1_digest_bytes digest(std::span<const std::uint8_t> bytes, std::error_code& error);

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// One digest with a hasher of its own.
sha1_digest_bytes sha1_digest(std::span<const std::uint8_t> bytes, std::error_code& error);

}  // namespace zorit::platform
