#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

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

std::array<std::uint8_t, 32> sha256_digest(std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<EVP_MD, md_release> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
  if (!md) {
    throw std::runtime_error("Cannot initialize SHA-256");
  }
  const std::unique_ptr<EVP_MD_CTX, context_release> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), md.get(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 calculation failed");
  }
  if (!bytes.empty() && EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("SHA-256 calculation failed");
  }
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    throw std::runtime_error("SHA-256 calculation failed");
  }
  return digest;
}

}  // namespace zorit::platform
