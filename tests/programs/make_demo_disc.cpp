// Writes the demo disc image, and optionally the same files as a game folder:
//   make_demo_disc <image> [<folder>]
#include <iostream>

#include "support/disc/demo_disc.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: make_demo_disc <image> [<folder>]\n";
    return 2;
  }
  zorit::test::demo_disc_builder().build().write(argv[1]);
  if (argc == 3) {
    zorit::test::write_demo_game(argv[2]);
  }
  return 0;
}
