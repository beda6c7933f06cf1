// SHA-256 from the platform's cryptographic service: OpenSSL's libcrypto on POSIX, CNG on
// Windows. Raises "Cannot initialize SHA-256" when the algorithm cannot be had and
// "SHA-256 calculation failed" for any later failure; every handle is released first.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zorit::platform {

std::array<std::uint8_t, 32> sha256_digest(std::span<const std::uint8_t> bytes);

}  // namespace zorit::platform
