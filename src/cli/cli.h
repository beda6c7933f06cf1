// The command-line front end: dispatches `inspect`, `import`, `--help`/`-h` and `--version`,
// prints their result lines on `out`, and turns every failure into one line on `err` and an exit
// code (0 done, 1 failed, 2 usage). It is the only place that catches a failure to report it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <vector>

#include "import/import_disc.h"
#include "platform/console.h"

namespace zorit::cli {

// Whether `err` is a terminal that shows the import's progress line, and its width in columns
// (asked at each redraw; 0 when unknown).
struct progress_terminal {
  bool enabled = false;
  std::function<int()> columns;
};

// `arguments` excludes the program name. A result that cannot be written to `out` is a failure
// too. During an import an interrupt (Ctrl+C) cancels it, and when standard error is a terminal
// a progress line (or what the import waits for) shows there and is erased before the result.
// Elsewhere a catch only cleans up and raises the same failure again (the import's removal of its
// folder), hands a thread's failure to the thread that waits for it (the proof's workers), or
// reads on the spot what a read ahead could not bring (read_ahead_source).
int run(const std::vector<std::filesystem::path>& arguments, std::ostream& out, std::ostream& err);

// As `run`, for a tool started in a console window of its own (Windows Explorer). With no
// argument (a double click) it says what to drop on the executable, then shows the help. A single
// argument that is neither an option nor a command word is a path dropped on the executable,
// which is inspected; a disc image or container that passes is offered for import into the
// folder default_import_folder names, or one the player types at the console
// (platform::read_console_line); the import runs with its progress line and ends with its
// result and the folder that holds the files. A refusal of the import is shown and the question
// asked once more. Ctrl+C or a closed window at the question ends with "Disc import cancelled",
// nothing created. Anything else is `run`.
int run_in_own_window(const std::vector<std::filesystem::path>& arguments, std::ostream& out,
                      std::ostream& err);

// `hooks` go on to the import, which lets a test reach inside it; the command adds its own:
// the progress line follows `file_started` and says so after `waiting_for_holder`, and the
// interrupt is asked after `cancelled`.
int run(const std::vector<std::filesystem::path>& arguments, std::ostream& out, std::ostream& err,
        const progress_terminal& terminal, const import_hooks& hooks = {});

// Whether the command line asks for `import`: exactly three arguments after the program name,
// the first exactly "import" (the same test as the dispatch's).
template <typename Char>
bool asks_for_import(int argc, Char** argv) {
  constexpr char word[] = "import";
  if (argc != 4) {
    return false;
  }
  for (std::size_t i = 0; i < sizeof word; ++i) {
    if (argv[1][i] != static_cast<Char>(word[i])) {
      return false;
    }
  }
  return true;
}

// The process's work, as both entry points run it. For `import`, the interrupt handling is put
// in place before anything else runs and stays until the last line is written, so that an
// interrupt at any moment ends with "Disc import cancelled" (or, once the import is complete,
// with its result), never silently. `hooks` reach the import (test programs use them).
template <typename Char>
int run_process(int argc, Char** argv, const import_hooks& hooks = {}) {
  std::optional<platform::interrupt_guard> interrupts;
  if (asks_for_import(argc, argv)) {
    interrupts.emplace();
  }
  if (hooks.reached) {
    hooks.reached(import_step::started);
  }
  platform::prepare_standard_streams();
  const std::vector<std::filesystem::path> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // A window that Explorer opened for the tool would vanish with its last line unread.
  if (platform::console_closes_on_exit()) {
    const int exit_code = run_in_own_window(arguments, std::cout, std::cerr);
    // The last line is written: from here on, closing the window or Ctrl+C ends the tool at once.
    interrupts.reset();
    platform::wait_for_key_press("Press any key to close this window.\n");
    return exit_code;
  }
  return run(arguments, std::cout, std::cerr,
             {platform::standard_error_is_terminal(), platform::standard_error_columns}, hooks);
}

}  // namespace zorit::cli
