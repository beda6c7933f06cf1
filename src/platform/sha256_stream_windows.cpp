#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <algorithm>

#include "platform/errors.h"
#include "platform/sha256_stream.h"

namespace zorit::platform {
namespace {

bool succeeded(NTSTATUS status) {
  return status >= 0;
}

}  // namespace

struct sha256_stream::state {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool failed = false;

  void start() {
    hash = nullptr;
    // The system manages the hash object's memory; no secret, so a plain hash.
    failed = !succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  }
  void end() {
    if (hash) {
      BCryptDestroyHash(hash);
      hash = nullptr;
    }
  }
  ~state() {
    end();
    if (algorithm) {
      BCryptCloseAlgorithmProvider(algorithm, 0);
    }
  }
};

sha256_stream::sha256_stream() : state_(std::make_unique<state>()) {
  if (!succeeded(
          BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    state_->algorithm = nullptr;
    return;
  }
  state_->start();
}

sha256_stream::~sha256_stream() = default;

void sha256_stream::update(std::span<const std::uint8_t> bytes) {
  // BCryptHashData takes a 32-bit length, so larger pieces go in parts.
  constexpr std::size_t max_piece = 0xFFFFFFFF;
  for (std::size_t done = 0; done < bytes.size() && !state_->failed && state_->hash;) {
    const std::size_t piece = std::min(bytes.size() - done, max_piece);
    // The input is only read; the call's parameter merely lacks const.
    state_->failed = !succeeded(BCryptHashData(
        state_->hash, const_cast<PUCHAR>(bytes.data() + done), static_cast<ULONG>(piece), 0));
    done += piece;
  }
}

sha256_digest_bytes sha256_stream::finish(std::error_code& error) {
  error.clear();
  sha256_digest_bytes out{};
  if (!state_->algorithm) {
    error = errc::sha256_unavailable;
    return out;
  }
  if (state_->failed || !state_->hash ||
      !succeeded(BCryptFinishHash(state_->hash, out.data(), static_cast<ULONG>(out.size()), 0))) {
    error = errc::sha256_failed;
  }
  state_->end();
  state_->start();
  return out;
}

}  // namespace zorit::platform
