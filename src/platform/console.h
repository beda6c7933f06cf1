// The standard streams as the tool writes them, the terminal behind standard error, the user's
// interrupt (Ctrl+C; on POSIX SIGINT, SIGTERM and SIGHUP, a closed terminal; on Windows Ctrl+C,
// Ctrl+Break and the console's close, log-off and shutdown) while a long operation runs, the line
// a player types in a console window of the tool's own, and the system's reason when a write to
// standard output fails.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>

namespace zorit::platform {

// Called once at the start of the process, before anything is written. POSIX ignores SIGPIPE,
// so that a reader that went away (a closed pipe) makes the write of a result fail with EPIPE,
// which the tool reports and exits 1 on, instead of ending the tool without a word. Windows
// puts standard output and error in binary mode, since text mode turns every "\n" into
// "\r\n", even into a pipe or a file, and converts the tool's UTF-8 text where it leaves, in the
// encoding its reader decodes: wide characters to a console, UTF-8 to the pipe of an MSYS2 or
// Cygwin terminal, the console's output code page to any other pipe while the process has a
// console, the ANSI code page's bytes otherwise.
void prepare_standard_streams();

// Writes `text` to `out` (standard output, or a stream standing in for it) and flushes it.
// Returns an empty code when both succeeded, otherwise the system's code for the failed write
// (errno; GetLastError on Windows), or the code for a generic write fault (EIO;
// ERROR_WRITE_FAULT) when the stream failed without a system error.
std::error_code write_and_flush(std::ostream& out, std::string_view text);

// True when standard error is a terminal: on Windows a console, or the pipe of an MSYS2 or
// Cygwin terminal (Git Bash, mintty).
bool standard_error_is_terminal();

// Columns of the terminal behind standard error, read anew on every call; 0 when unknown.
int standard_error_columns();

// True when the tool's console window closes as soon as the tool ends: this process is the
// only one attached to its console, and standard input, output and error are all that console
// (started from Explorer, by a double click or an image dropped on it). Never on POSIX.
bool console_closes_on_exit();

// Shows `prompt` on standard error and waits until a key is pressed on the console.
void wait_for_key_press(const char* prompt);

// Drops the keys typed at the console of standard input so far, so that a line read after a
// question shown next answers that question. Nothing on POSIX.
void forget_typed_keys();

// Reads one line that the player types at the console of standard input, with the console's own
// line editing (ReadConsoleW: the arrow keys, Esc, pasting), and returns it without its line end.
// Nothing when no line came: Ctrl+C or Ctrl+Break was pressed, the console was closed, or standard
// input is no console. An installed fault seam answers in the console's place. Without a seam,
// never a line on POSIX, where the tool never asks.
std::optional<std::filesystem::path> read_console_line();

// While it exists, the first interrupt only marks a request to stop, which the operation
// polls; a second one ends the process at once. On Windows the console's close, log-off and
// shutdown events mark the request too; the system ends the process as soon as their handler
// returns, so the handler waits until the guard is destroyed, at most for the 5 s Windows gives:
// its owner destroys it as soon as the clean-up is done and its last line written. Only one may
// exist at a time.
class interrupt_guard {
 public:
  interrupt_guard();
  ~interrupt_guard();
  interrupt_guard(const interrupt_guard&) = delete;
  interrupt_guard& operator=(const interrupt_guard&) = delete;

  // Whether a guard exists right now, so that an operation can use the one its caller put in
  // place before it.
  static bool installed() noexcept;
  // Whether an interrupt came since the guard in place was made.
  static bool requested() noexcept;

 private:
  // Each system's part: takes the interrupt over from what handled it before, and gives it back.
  static void take_over();
  static void give_back();
};

// For the system's interrupt handler: marks a request to stop and says whether one was marked
// already. Safe inside a signal handler.
bool mark_interrupt_request() noexcept;

}  // namespace zorit::platform
