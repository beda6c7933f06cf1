#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/console.h"
#include "platform/console_windows.h"
#include "platform/errors.h"
#include "platform/fault_seam.h"
#include "platform/text_output_windows.h"

namespace zorit::platform {
namespace {

// Set while no guard's owner is at work: reset when a guard is made, set when it goes.
HANDLE owner_done() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
  return event;
}

// Runs on a thread of its own that the system starts for each console control event.
BOOL WINAPI on_control(DWORD event) {
  return console_control(event) ? TRUE : FALSE;
}

}  // namespace

bool console_control(std::uint32_t event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // The second request goes on to the default handler, which ends the process at once.
      return !mark_interrupt_request();
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      // The process ends as soon as this returns: the owner of the guard gets the time Windows
      // gives to clean up and write its last line, counted from the event (taken before the
      // request is marked, which the owner may act on at once). The waits are short, so that
      // the time is read often on the seam's clock.
      fault_seam& clock = seam();
      const fault_seam::clock::time_point start = clock.now();
      mark_interrupt_request();
      while (::WaitForSingleObject(owner_done(), 20) == WAIT_TIMEOUT &&
             clock.now() - start < console_close_grace) {
      }
      return true;
    }
    default:
      return false;
  }
}

void prepare_standard_streams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  convert_standard_streams();
}

bool console_closes_on_exit() {
  DWORD processes[2] = {};
  if (::GetConsoleProcessList(processes, 2) != 1) {
    return false;  // no console, or one shared with the shell that started the tool
  }
  DWORD mode = 0;
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (::GetConsoleMode(::GetStdHandle(stream), &mode) == 0) {
      return false;  // redirected: a script is reading, not a player
    }
  }
  return true;
}

void wait_for_key_press(const char* prompt) {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  ::WriteFile(error, prompt, static_cast<DWORD>(std::strlen(prompt)), &written, nullptr);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  // Keys pressed while the tool ran do not count; the player has not read the result yet.
  ::FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (::ReadConsoleInputW(input, &record, 1, &read) == 0) {
      return;
    }
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
      return;
    }
  }
}

void forget_typed_keys() {
  ::FlushConsoleInputBuffer(::GetStdHandle(STD_INPUT_HANDLE));
}

std::optional<std::filesystem::path> read_console_line() {
  if (auto answered = seam().console_line()) {
    return *answered;
  }
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(input, &mode) == 0) {
    return std::nullopt;
  }
  // The console's line editing and echo, and Ctrl+C as an event rather than a character, whatever
  // mode an earlier program left the console in.
  ::SetConsoleMode(input, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  std::wstring line;
  std::optional<std::filesystem::path> typed;
  for (;;) {
    // A line longer than the buffer comes in pieces, the last one ending in the line end.
    wchar_t piece[512];
    DWORD read = 0;
    // Ctrl+C and Ctrl+Break end the read with nothing read (ERROR_OPERATION_ABORTED); a closed
    // console fails it.
    if (::ReadConsoleW(input, piece, static_cast<DWORD>(std::size(piece)), &read, nullptr) == 0 ||
        read == 0) {
      break;
    }
    line.append(piece, read);
    if (line.back() == L'\n') {
      line.pop_back();
      if (!line.empty() && line.back() == L'\r') {
        line.pop_back();
      }
      typed = std::filesystem::path(line);
      break;
    }
  }
  ::SetConsoleMode(input, mode);
  return typed;
}

std::error_code write_and_flush(std::ostream& out, std::string_view text) {
  // The C library's failed WriteFile leaves its code as the thread's last error. Cleared
  // first: a stream may fail without a system call of its own having failed, and then an
  // older error must not be blamed.
  ::SetLastError(ERROR_SUCCESS);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (out) {
    return {};
  }
  const DWORD error = ::GetLastError();
  return system_error_code(static_cast<int>(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT));
}

bool standard_error_is_terminal() {
  const output_kind kind = kind_of_output(::GetStdHandle(STD_ERROR_HANDLE));
  return kind == output_kind::console || kind == output_kind::terminal_pipe;
}

// A terminal's pipe tells no width: 0, so that the progress line takes its default.
int standard_error_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info) == 0) {
    return 0;
  }
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void interrupt_guard::take_over() {
  ::ResetEvent(owner_done());
  ::SetConsoleCtrlHandler(on_control, TRUE);
}

void interrupt_guard::give_back() {
  ::SetEvent(owner_done());
  ::SetConsoleCtrlHandler(on_control, FALSE);
}

}  // namespace zorit::platform
