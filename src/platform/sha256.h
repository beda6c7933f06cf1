// SHA-256 from the platform's cryptographic service: OpenSSL's libcrypto on POSIX, CNG on
// Windows. Every handle is released before it returns.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <system_error>

namespace zorit::platform {

// The digest of `bytes`. Sets errc::sha256_unavailable when the algorithm cannot be had and
// errc::sha256_failed for any later failure; each reads as the sentence the tool reports.
std::array<std::uint8_t, 32> sha256_digest(std::span<const std::uint8_t> bytes,
                                           std::error_code& error);

}  // namespace zorit::platform
