#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include "platform/errors.h"
#include "platform/sha256.h"

namespace zorit::platform {
namespace {

struct md_release {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct context_release {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::array<std::uint8_t, 32> sha256_digest(std::span<const std::uint8_t> bytes,
                                           std::error_code& error) {
  error.clear();
  // The tool reads no configuration: without this, libcrypto's first use would read
  // openssl.cnf (or the file OPENSSL_CONF names), which can load provider modules or
  // switch the built-in default provider off. The call is a no-op once libcrypto is set up.
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
    error = errc::sha256_unavailable;
    return {};
  }
  // Fetched anew on every call, like a provider handle: nothing is kept between calls.
  const std::unique_ptr<EVP_MD, md_release> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
  if (!md) {
    error = errc::sha256_unavailable;
    return {};
  }
  const std::unique_ptr<EVP_MD_CTX, context_release> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), md.get(), nullptr) != 1) {
    error = errc::sha256_failed;
    return {};
  }
  // EVP takes a size_t length, so any input in memory goes in one call; an empty one in none.
  if (!bytes.empty() && EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) {
    error = errc::sha256_failed;
    return {};
  }
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    error = errc::sha256_failed;
    return {};
  }
  return digest;
}

}  // namespace zorit::platform
