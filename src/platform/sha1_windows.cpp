#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include "platform/errors.h"
#include "platform/sha1.h"

namespace zorit::platform {
namespace {

bool succeeded(NTSTATUS status) {
  return status >= 0;
}

}  // namespace

struct sha1_hasher::state {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  ~state() {
    if (algorithm) {
      BCryptCloseAlgorithmProvider(algorithm, 0);
    }
  }
};

sha1_hasher::sha1_hasher() : state_(std::make_unique<state>()) {
  if (!succeeded(
          BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0))) {
    state_->algorithm = nullptr;
  }
}

sha1_hasher::~sha1_hasher() = default;
sha1_hasher::sha1_hasher(sha1_hasher&&) noexcept = default;
sha1_hasher& sha1_hasher::operator=(sha1_hasher&&) noexcept = default;

sha1_digest_bytes sha1_hasher::digest(std::span<const std::uint8_t> bytes, std::error_code& error) {
  error.clear();
  if (!state_ || !state_->algorithm) {
    error = errc::sha1_unavailable;
    return {};
  }
  sha1_digest_bytes digest{};
  bool failed = true;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The provider stays open across digests; each digest has a hash object of its own, whose
  // memory the system manages. No secret, so a plain hash.
  if (succeeded(BCryptCreateHash(state_->algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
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
  if (failed) {
    error = errc::sha1_failed;
    return {};
  }
  return digest;
}

sha1_digest_bytes sha1_digest(std::span<const std::uint8_t> bytes, std::error_code& error) {
  return sha1_hasher().digest(bytes, error);
}

}  // namespace zorit::platform
