/*
 * Builds the demo game's files in memory from fixed seeds, so each call gives the same bytes. One
 * list of paths and contents feeds both the disc image builder and the folder writer, which keeps
 * the two forms alike. The executable in that list goes with an identity set by the build, which
 * build_accepts_demo compares with the accepted one.
 */
#include "support/disc/demo_disc.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace zorit::test {
namespace {

// The identity comes from cmake/ExecutableIdentity.cmake, which also makes it the build's
// default; the executable's own tests check that these bytes hash to it.
constexpr std::uint64_t demo_seed = 0x5A0217DE40ULL;
constexpr std::size_t demo_size = ZORIT_DEMO_EXECUTABLE_SIZE;
// The digest covers the generated bytes, so a change to the seed, the size or the generator needs
// a new digest too.
constexpr executable_identity demo_identity{ZORIT_DEMO_EXECUTABLE_SHA256, demo_size};

}  // namespace

const executable_identity& demo_executable_identity() {
  return demo_identity;
}

bytes demo_executable() {
  bytes out(demo_size);
  std::uint64_t state = demo_seed;
  for (std::size_t i = 0; i < out.size(); i += 8) {
    // One SplitMix64 step for each eight bytes; the unsigned arithmetic wraps by design.
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // Bytes are taken lowest first, whatever the host's byte order, and the second condition cuts
    // the last word short: 13 bytes would take 8, then 5.
    for (std::size_t b = 0; b < 8 && i + b < out.size(); ++b) {
      out[i + b] = static_cast<std::uint8_t>(z >> (8 * b));
    }
  }
  const std::string magic = "XEX2";
  // Overwrites the first four generated bytes, so the size must be at least 4.
  std::copy(magic.begin(), magic.end(), out.begin());
  return out;
}

std::vector<std::pair<std::string, bytes>> demo_disc_files() {
  const std::string readme = "Demo disc for zorit_import.\n";
  return {
      {"data/level1.pak", pseudo_random_bytes(1, 300000)},
      {"data/level2.pak", pseudo_random_bytes(2, 70000)},
      {"data/sound/empty.bin", bytes{}},
      {"data/sound/music.bin", pseudo_random_bytes(3, 150000)},
      {"default.xex", demo_executable()},
      {"media/intro.bik", pseudo_random_bytes(4, 90000)},
      {"readme.txt", bytes(readme.begin(), readme.end())},
  };
}

image_builder demo_disc_builder() {
  image_builder builder;
  for (auto& [path, content] : demo_disc_files()) {
    builder.file(path, std::move(content));
  }
  return builder;
}

void write_demo_game(const std::filesystem::path& folder) {
  for (const auto& [path, content] : demo_disc_files()) {
    const std::filesystem::path file = folder / std::filesystem::path(path).make_preferred();
    // An ofstream creates no folders, so they must exist first; existing ones are no error.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    if (!out.good()) {
      throw std::runtime_error("cannot write " + file.string());
    }
  }
}

bool build_accepts_demo() {
  return accepted_executable().digest == demo_identity.digest &&
         accepted_executable().size == demo_identity.size;
}

}  // namespace zorit::test
