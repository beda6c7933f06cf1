// Process entry point on POSIX: arguments arrive as bytes and become paths unchanged.
#include <filesystem>
#include <iostream>
#include <vector>

#include "cli/cli.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  zorit::platform::prepare_standard_streams();
  const std::vector<std::filesystem::path> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return zorit::cli::run(arguments, std::cout, std::cerr);
}
