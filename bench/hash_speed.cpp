// Prints this machine's SHA-256 and SHA-1 speed on one processor, as the tool hashes (the
// platform's hasher, platform/digest.h), so that a benchmark's figures explain themselves:
//   zorit_hash_speed
// One line per algorithm, "sha256 <MB/s>" and "sha1 <MB/s>", each the best of three passes
// of about half a second of processor time over a 1 MiB buffer, the piece the import's proof
// hashes at a time. Processor time, not wall time, so that other work on a shared machine,
// which takes the processor away, does not lower the figure.
// OpenSSL reads OPENSSL_ia32cap, so ":~0x20000000" measures a processor without SHA
// instructions.
#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <system_error>
#include <vector>

#include "platform/digest.h"

namespace {

double megabytes_per_second(zorit::platform::digest_algorithm algorithm) {
  std::vector<std::uint8_t> piece(std::size_t{1} << 20);
  for (std::size_t at = 0; at < piece.size(); ++at) {
    piece[at] = static_cast<std::uint8_t>(at * 7 % 251);
  }
  zorit::platform::hasher hasher(algorithm);
  std::array<std::uint8_t, 32> digest{};
  const std::size_t digest_size = algorithm == zorit::platform::digest_algorithm::sha1 ? 20 : 32;
  double best = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const std::clock_t start = std::clock();
    std::uint64_t hashed = 0;
    double seconds = 0;
    while (seconds < 0.5) {
      for (int i = 0; i < 16; ++i) {
        hasher.update(piece);
        hashed += piece.size();
      }
      std::error_code error;
      hasher.finish(std::span(digest).first(digest_size), error);
      if (error) {
        throw std::system_error(error);
      }
      seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    best = std::max(best, static_cast<double>(hashed) / seconds / 1e6);
  }
  return best;
}

}  // namespace

int main() {
  try {
    std::cout << "sha256 "
              << static_cast<int>(megabytes_per_second(zorit::platform::digest_algorithm::sha256))
              << "\nsha1 "
              << static_cast<int>(megabytes_per_second(zorit::platform::digest_algorithm::sha1))
              << "\n";
  } catch (const std::exception& e) {
    std::cerr << "zorit_hash_speed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
