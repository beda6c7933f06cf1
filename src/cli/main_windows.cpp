// Process entry point on Windows: arguments arrive as wide strings (wmain, linked with
// -municode) and become paths unchanged. A console window of the tool's own waits for a key
// before it closes.
#include "cli/cli.h"
#include "platform/console.h"

int wmain(int argc, wchar_t** argv) {
  const int exit_code = zorit::cli::run_process(argc, argv);
  // A window that Explorer opened for the tool would vanish with its last line unread.
  if (zorit::platform::console_closes_on_exit()) {
    zorit::platform::wait_for_key_press("Press any key to close this window.\n");
  }
  return exit_code;
}
