// Writes a disc image's game partition as a Games on Demand container, for bench/compare_copy.sh:
//   zorit_god_container <image.iso> <header-file>
// The partition is found as the tool finds it; the data folder "<header-file>.data" is written
// beside the header.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "disc/disc_image.h"
#include "support/disc/god_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zorit_god_container <image.iso> <header-file>\n";
    return 2;
  }
  try {
    const zorit::disc_image image{std::filesystem::path(argv[1])};
    const std::uint64_t base = image.partition_base();
    const std::uint32_t files = zorit::test::write_god_container(
        image.image_size() - base,
        [&](std::uint64_t offset, std::span<std::uint8_t> out) {
          image.source().read(base + offset, out);
        },
        argv[2]);
    std::cout << argv[2] << ": " << files << " data files\n";
  } catch (const std::exception& e) {
    std::cerr << "zorit_god_container: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
