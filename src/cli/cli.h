// The command-line front end: dispatches `inspect`, `import`, `--help`/`-h` and `--version`,
// prints their result lines on `out`, and turns every failure into one line on `err`; a result
// that cannot be written to `out` is a failure too. Returns the exit code: 0 done, 1 failed,
// 2 usage. This is the only place that catches. During an import, an interrupt (Ctrl+C)
// cancels it, and a terminal shows a progress line that is erased before the result.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

#include "import/import_disc.h"

namespace zorit::cli {

// Whether `err` is a terminal that shows the import's progress line, and its width in columns
// (asked at each redraw; 0 when unknown).
struct progress_terminal {
  bool enabled = false;
  std::function<int()> columns;
};

// `arguments` excludes the program name. The progress line goes to `err` only when standard
// error is a terminal.
int run(const std::vector<std::filesystem::path>& arguments, std::ostream& out, std::ostream& err);

// As `run`, for a tool started in a console window of its own (Windows Explorer): a single
// argument that is neither an option nor a command word is a path dropped on the executable,
// which is inspected; a disc image that passes is followed by the line that shows how to import
// it. Anything else is `run`.
int run_in_own_window(const std::vector<std::filesystem::path>& arguments, std::ostream& out,
                      std::ostream& err);

// `hooks` go on to the import, which lets a test reach inside it; the command adds its own:
// the progress line follows `file_started`, and the interrupt is asked after `cancelled`.
int run(const std::vector<std::filesystem::path>& arguments, std::ostream& out, std::ostream& err,
        const progress_terminal& terminal, const import_hooks& hooks = {});

}  // namespace zorit::cli
