#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <memory>

#include "platform/digest.h"
#include "platform/errors.h"

namespace zorit::platform {
namespace {

bool succeeded(NTSTATUS status) {
  return status >= 0;
}

}  // namespace

struct hasher::state {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  ~state() {
    if (algorithm) {
      BCryptCloseAlgorithmProvider(algorithm, 0);
    }
  }
};

hasher::hasher(digest_algorithm algorithm) : algorithm_(algorithm), state_(new state) {
  const wchar_t* name =
      algorithm == digest_algorithm::sha1 ? BCRYPT_SHA1_ALGORITHM : BCRYPT_SHA256_ALGORITHM;
  if (!succeeded(BCryptOpenAlgorithmProvider(&state_->algorithm, name, nullptr, 0))) {
    state_->algorithm = nullptr;
  }
}

void hasher::state_release::operator()(state* released) const noexcept {
  delete released;
}

void hasher::digest(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out,
                    std::error_code& error) {
  error.clear();
  if (!state_ || !state_->algorithm) {
    error = failure(false);
    return;
  }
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
      failed = !succeeded(BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0));
    }
    BCryptDestroyHash(hash);
  }
  if (failed) {
    error = failure(true);
  }
}

}  // namespace zorit::platform
