// Process entry point on POSIX: arguments arrive as bytes and become paths unchanged.
// SIGPIPE is ignored, so that a reader that went away (a closed pipe) makes the write of a
// result fail with EPIPE, which the tool reports and exits 1 on, instead of ending the tool
// without a word.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::filesystem::path> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return zorit::cli::run(arguments, std::cout, std::cerr);
}
