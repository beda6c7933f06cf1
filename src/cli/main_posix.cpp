// Process entry point on POSIX: arguments arrive as bytes and become paths unchanged.
#include "cli/cli.h"

int main(int argc, char** argv) {
  return zorit::cli::run_process(argc, argv);
}
