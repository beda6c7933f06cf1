// Process entry point on Windows: arguments arrive as wide strings (wmain, linked with
// -municode) and become paths unchanged. In a console window of the tool's own (started from
// Explorer) a path dropped on the executable is inspected, and the window waits for a key
// before it closes.
#include <filesystem>
#include <iostream>
#include <vector>

#include "cli/cli.h"
#include "platform/console.h"

int wmain(int argc, wchar_t** argv) {
  zorit::platform::prepare_standard_streams();
  const std::vector<std::filesystem::path> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool own_window = zorit::platform::console_closes_on_exit();
  const int exit_code = own_window ? zorit::cli::run_in_own_window(arguments, std::cout, std::cerr)
                                   : zorit::cli::run(arguments, std::cout, std::cerr);
  // A window that Explorer opened for the tool would vanish with its last line unread.
  if (own_window) {
    zorit::platform::wait_for_key_press("Press any key to close this window.\n");
  }
  return exit_code;
}
