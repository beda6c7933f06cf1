// Writes the demo disc image, and optionally the same files as a game folder:
//   make_demo_disc <image> [<folder>]
#include <fstream>
#include <iostream>

#include "support/demo_disc.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: make_demo_disc <image> [<folder>]\n";
    return 2;
  }
  zorit::test::demo_disc_builder().build().write(argv[1]);
  if (argc == 3) {
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder / "data");
    const auto executable = zorit::test::demo_executable();
    std::ofstream(folder / "default.xex", std::ios::binary)
        .write(reinterpret_cast<const char*>(executable.data()),
               static_cast<std::streamsize>(executable.size()));
  }
  return 0;
}
