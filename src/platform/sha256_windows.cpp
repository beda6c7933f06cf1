#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include "platform/errors.h"
#include "platform/sha256.h"

namespace zorit::platform {
namespace {

bool succeeded(NTSTATUS status) {
  return status >= 0;
}

}  // namespace

std::array<std::uint8_t, 32> sha256_digest(std::span<const std::uint8_t> bytes,
                                           std::error_code& error) {
  error.clear();
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    error = errc::sha256_unavailable;
    return {};
  }
  std::array<std::uint8_t, 32> digest{};
  bool failed = true;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The system manages the hash object's memory; no secret, so a plain hash.
  if (succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
    failed = false;
    // BCryptHashData takes a 32-bit length, so larger inputs go in pieces.
    constexpr std::size_t max_piece = 0xFFFFFFFF;
    for (std::size_t done = 0; done < bytes.size();) {
      const std::size_t piece = std::min(bytes.size() - done, max_piece);
      // The input is only read; the call's parameter merely lacks const.
      if (!succeeded(BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + done),
                                    static_cast<ULONG>(piece), 0))) {
        failed = true;
        break;
      }
      done += piece;
    }
    if (!failed) {
      failed =
          !succeeded(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    }
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (failed) {
    error = errc::sha256_failed;
    return {};
  }
  return digest;
}

}  // namespace zorit::platform
