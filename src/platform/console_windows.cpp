#include <windows.h>

#include <atomic>

#include "platform/console.h"
#include "platform/errors.h"

namespace zorit::platform {
namespace {

std::atomic<bool> interrupt_requested{false};

// Runs on a thread of its own that the system starts for each console control event.
BOOL WINAPI on_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  // The second request goes on to the default handler, which ends the process at once.
  return interrupt_requested.exchange(true) ? FALSE : TRUE;
}

}  // namespace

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
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int standard_error_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info) == 0) {
    return 0;
  }
  return info.srWindow.Right - info.srWindow.Left + 1;
}

interrupt_guard::interrupt_guard() {
  interrupt_requested = false;
  ::SetConsoleCtrlHandler(on_control, TRUE);
}

interrupt_guard::~interrupt_guard() {
  ::SetConsoleCtrlHandler(on_control, FALSE);
}

bool interrupt_guard::interrupted() const {
  return interrupt_requested.load();
}

}  // namespace zorit::platform
