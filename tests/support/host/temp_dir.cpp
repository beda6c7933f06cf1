#include "support/host/temp_dir.h"

#include <atomic>
#include <chrono>
#include <random>

#include "support/host/files.h"

namespace zorit::test {

temp_dir::temp_dir() {
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    const auto candidate =
        base / ("zorit-test-" + std::to_string(seed()) + "-" + std::to_string(counter++));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

temp_dir::~temp_dir() {
  // Tests may leave read-only folders or links behind; removal never follows links.
  remove_tree(path_);
}

}  // namespace zorit::test
