#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/errors.h"
#include "platform/sha256_stream.h"

namespace zorit::platform {

struct sha256_stream::state {
  EVP_MD* md = nullptr;
  EVP_MD_CTX* context = nullptr;
  bool set_up = false;
  bool failed = false;

  void start() { failed = failed || EVP_DigestInit_ex2(context, md, nullptr) != 1; }
  ~state() {
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
  }
};

sha256_stream::sha256_stream() : state_(std::make_unique<state>()) {
  // No configuration file is read (see digest_posix.cpp).
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
    return;
  }
  state_->md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  state_->context = state_->md ? EVP_MD_CTX_new() : nullptr;
  state_->set_up = state_->context != nullptr;
  if (state_->set_up) {
    state_->start();
  }
}

sha256_stream::~sha256_stream() = default;

void sha256_stream::update(std::span<const std::uint8_t> bytes) {
  if (state_->set_up && !state_->failed && !bytes.empty()) {
    state_->failed = EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1;
  }
}

sha256_digest_bytes sha256_stream::finish(std::error_code& error) {
  error.clear();
  sha256_digest_bytes out{};
  if (!state_->set_up) {
    error = errc::sha256_unavailable;
    return out;
  }
  unsigned int length = 0;
  if (state_->failed || EVP_DigestFinal_ex(state_->context, out.data(), &length) != 1 ||
      length != out.size()) {
    error = errc::sha256_failed;
  }
  state_->failed = false;
  state_->start();
  return out;
}

}  // namespace zorit::platform
