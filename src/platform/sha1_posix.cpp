#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include "platform/errors.h"
#include "platform/sha1.h"

namespace zorit::platform {
namespace {

struct md_release {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct context_release {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

struct sha1_hasher::state {
  std::unique_ptr<EVP_MD, md_release> md;
  std::unique_ptr<EVP_MD_CTX, context_release> context;
};

sha1_hasher::sha1_hasher() : state_(std::make_unique<state>()) {
  // The tool reads no configuration: without this, libcrypto's first use would read
  // openssl.cnf (or the file OPENSSL_CONF names), which can load provider modules or switch
  // the built-in default provider off. The call is a no-op once libcrypto is set up.
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
    return;
  }
  state_->md.reset(EVP_MD_fetch(nullptr, "SHA1", nullptr));
  if (state_->md) {
    state_->context.reset(EVP_MD_CTX_new());
  }
}

sha1_hasher::~sha1_hasher() = default;
sha1_hasher::sha1_hasher(sha1_hasher&&) noexcept = default;
sha1_hasher& sha1_hasher::operator=(sha1_hasher&&) noexcept = default;

sha1_digest_bytes sha1_hasher::digest(std::span<const std::uint8_t> bytes, std::error_code& error) {
  error.clear();
  if (!state_ || !state_->md || !state_->context) {
    error = errc::sha1_unavailable;
    return {};
  }
  // Initialising again resets the one context, which is cheaper than a new one per block.
  EVP_MD_CTX* context = state_->context.get();
  if (EVP_DigestInit_ex2(context, state_->md.get(), nullptr) != 1) {
    error = errc::sha1_failed;
    return {};
  }
  // EVP takes a size_t length, so any input in memory goes in one call; an empty one in none.
  if (!bytes.empty() && EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1) {
    error = errc::sha1_failed;
    return {};
  }
  sha1_digest_bytes digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != digest.size()) {
    error = errc::sha1_failed;
    return {};
  }
  return digest;
}

sha1_digest_bytes sha1_digest(std::span<const std::uint8_t> bytes, std::error_code& error) {
  return sha1_hasher().digest(bytes, error);
}

}  // namespace zorit::platform
