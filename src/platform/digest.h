// SHA-1 and SHA-256 from the platform's cryptographic service: OpenSSL's libcrypto on POSIX,
// CNG on Windows, of bytes in memory or of bytes that arrive in pieces (a file as it is copied or
// read). A hasher holds one algorithm for many digests one after the other, so that hashing a
// container block by block pays the setup once; it releases every handle when it goes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>

namespace zorit::platform {

enum class digest_algorithm { sha1, sha256 };

using sha1_digest_bytes = std::array<std::uint8_t, 20>;
using sha256_digest_bytes = std::array<std::uint8_t, 32>;

class hasher {
 public:
  // Sets the algorithm up; a failure shows in every digest.
  explicit hasher(digest_algorithm algorithm);

  // Adds the next bytes of the current digest.
  void update(std::span<const std::uint8_t> bytes);
  // Writes the digest of everything added since the last finish (or since construction) to
  // `out`, which holds exactly the algorithm's digest (20 bytes for SHA-1, 32 for SHA-256), and
  // starts the next. Sets errc::sha1_unavailable or sha256_unavailable when the algorithm cannot
  // be had, and errc::sha1_failed or sha256_failed for any later failure; each reads as the
  // sentence the tool reports.
  void finish(std::span<std::uint8_t> out, std::error_code& error);
  // The digest of `bytes` alone (update and finish, with no digest under way).
  void digest(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out,
              std::error_code& error) {
    update(bytes);
    finish(out, error);
  }

 private:
  // The system's handles for the algorithm; each system releases its own.
  struct state;
  struct state_release {
    void operator()(state* released) const noexcept;
  };
  // The failure of a digest: the algorithm could not be set up, or failed later.
  std::error_code failure(bool set_up) const;

  digest_algorithm algorithm_;
  std::unique_ptr<state, state_release> state_;
};

// A SHA-1 hasher whose digests come back as values.
class sha1_hasher {
 public:
  sha1_digest_bytes digest(std::span<const std::uint8_t> bytes, std::error_code& error) {
    sha1_digest_bytes out{};
    hasher_.digest(bytes, out, error);
    return out;
  }

 private:
  hasher hasher_{digest_algorithm::sha1};
};

// SHA-256 of bytes that arrive in pieces, whose digests come back as values.
class sha256_stream {
 public:
  // Adds the next bytes of the current digest.
  void update(std::span<const std::uint8_t> bytes) { hasher_.update(bytes); }
  // The digest of everything added since the last finish (or since construction); starts the
  // next. Sets errc::sha256_unavailable or errc::sha256_failed when hashing failed.
  sha256_digest_bytes finish(std::error_code& error) {
    sha256_digest_bytes out{};
    hasher_.finish(out, error);
    return out;
  }

 private:
  hasher hasher_{digest_algorithm::sha256};
};

// One digest with a hasher of its own.
sha256_digest_bytes sha256_digest(std::span<const std::uint8_t> bytes, std::error_code& error);

}  // namespace zorit::platform
