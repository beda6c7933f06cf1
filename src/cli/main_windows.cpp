// Process entry point on Windows: arguments arrive as wide strings (wmain, linked with
// -municode) and become paths unchanged. In a console window of the tool's own (started from
// Explorer) a path dropped on the executable is inspected, a disc that passes is offered for
// import, and the window waits for a key before it closes (cli::run_process).
#include "cli/cli.h"

int wmain(int argc, wchar_t** argv) {
  return zorit::cli::run_process(argc, argv);
}
