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

// The provider stays open across digests; each digest has a hash object of its own, whose
// memory the system manages.
struct hasher::state {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;  // the current digest's, once started
  bool failed = false;                // the current digest failed; finish reports it

  void start() {
    if (!hash && !failed) {
      // No secret, so a plain hash.
      if (!succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        hash = nullptr;
        failed = true;
      }
    }
  }
  void end() {
    if (hash) {
      BCryptDestroyHash(hash);
      hash = nullptr;
    }
    failed = false;
  }
  ~state() {
    end();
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

void hasher::update(std::span<const std::uint8_t> bytes) {
  if (!state_ || !state_->algorithm) {
    return;
  }
  state_->start();
  // BCryptHashData takes a 32-bit length, so larger inputs go in pieces.
  constexpr std::size_t max_piece = 0xFFFFFFFF;
  for (std::size_t done = 0; done < bytes.size() && !state_->failed;) {
    const std::size_t piece = std::min(bytes.size() - done, max_piece);
    // The input is only read; the call's parameter merely lacks const.
    state_->failed = !succeeded(BCryptHashData(
        state_->hash, const_cast<PUCHAR>(bytes.data() + done), static_cast<ULONG>(piece), 0));
    done += piece;
  }
}

void hasher::finish(std::span<std::uint8_t> out, std::error_code& error) {
  error.clear();
  if (!state_ || !state_->algorithm) {
    error = failure(false);
    return;
  }
  state_->start();
  if (state_->failed ||
      !succeeded(BCryptFinishHash(state_->hash, out.data(), static_cast<ULONG>(out.size()), 0))) {
    error = failure(true);
  }
  state_->end();
}

}  // namespace zorit::platform
