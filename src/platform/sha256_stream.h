// SHA-256 of bytes that arrive in pieces (a file as it is copied or read), from the platform's
// cryptographic service: OpenSSL's libcrypto on POSIX, CNG on Windows. One stream serves many
// digests one after the other; it releases every handle when it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <system_error>

#include "platform/digest.h"

namespace zorit::platform {

class sha256_stream {
 public:
  // Sets the algorithm up and starts the first digest; a failure shows in finish().
  sha256_stream();
  ~sha256_stream();
  sha256_stream(const sha256_stream&) = delete;
  sha256_stream& operator=(const sha256_stream&) = delete;

  // Adds the next bytes of the current digest.
  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything added since the last finish (or since construction); starts the
  // next. Sets errc::sha256_unavailable or errc::sha256_failed when hashing failed.
  sha256_digest_bytes finish(std::error_code& error);

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace zorit::platform
