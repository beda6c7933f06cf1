#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "platform/digest.h"
#include "platform/errors.h"

namespace zorit::platform {
namespace {

struct md_release {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct context_release {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

struct hasher::state {
  std::unique_ptr<EVP_MD, md_release> md;
  std::unique_ptr<EVP_MD_CTX, context_release> context;
  bool started = false;  // the current digest has been initialised
  bool failed = false;   // the current digest failed; finish reports it

  bool set_up() const { return md && context; }
  // Initialising again resets the one context, which is cheaper than a new one per digest.
  void start() {
    if (!started) {
      started = true;
      failed = failed || EVP_DigestInit_ex2(context.get(), md.get(), nullptr) != 1;
    }
  }
};

hasher::hasher(digest_algorithm algorithm) : algorithm_(algorithm), state_(new state) {
  // The tool reads no configuration: without this, libcrypto's first use would read
  // openssl.cnf (or the file OPENSSL_CONF names), which can load provider modules or switch
  // the built-in default provider off. The call is a no-op once libcrypto is set up.
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
    return;
  }
  state_->md.reset(
      EVP_MD_fetch(nullptr, algorithm == digest_algorithm::sha1 ? "SHA1" : "SHA256", nullptr));
  if (state_->md) {
    state_->context.reset(EVP_MD_CTX_new());
  }
}

void hasher::state_release::operator()(state* released) const noexcept {
  delete released;
}

void hasher::update(std::span<const std::uint8_t> bytes) {
  if (!state_ || !state_->set_up()) {
    return;
  }
  state_->start();
  // EVP takes a size_t length, so any input in memory goes in one call; an empty one in none.
  if (!state_->failed && !bytes.empty()) {
    state_->failed = EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1;
  }
}

void hasher::finish(std::span<std::uint8_t> out, std::error_code& error) {
  error.clear();
  if (!state_ || !state_->set_up()) {
    error = failure(false);
    return;
  }
  state_->start();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (state_->failed || EVP_DigestFinal_ex(state_->context.get(), digest, &length) != 1 ||
      length != out.size()) {
    error = failure(true);
  } else {
    std::copy_n(digest, length, out.begin());
  }
  state_->started = false;
  state_->failed = false;
}

}  // namespace zorit::platform
