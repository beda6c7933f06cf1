#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/fault_seam.h"

namespace zorit::platform {
namespace {

struct sigaction previous_interrupt {};
struct sigaction previous_terminate {};
struct sigaction previous_hangup {};

// The requests to stop: Ctrl+C, a request of the system or of another program, and the terminal
// closed under a running import, which would otherwise end it without a word and leave its
// unfinished folder.
constexpr std::pair<int, struct sigaction*> stop_requests[] = {
    {SIGINT, &previous_interrupt}, {SIGTERM, &previous_terminate}, {SIGHUP, &previous_hangup}};

extern "C" void on_interrupt(int signal_number) {
  if (mark_interrupt_request()) {
    // The second request: end at once, as the signal would have without us.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
  }
}

}  // namespace

void prepare_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
}

// A terminal outlives the programs it runs.
bool console_closes_on_exit() {
  return false;
}

void wait_for_key_press(const char*) {}

void forget_typed_keys() {}

std::optional<std::filesystem::path> read_console_line() {
  if (auto answered = seam().console_line()) {
    return *answered;
  }
  return std::nullopt;
}

std::error_code write_and_flush(std::ostream& out, std::string_view text) {
  // Cleared first: a stream may fail without a system call of its own having failed, and
  // then an older errno must not be blamed.
  errno = 0;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (out) {
    return {};
  }
  const int error = errno;
  return system_error_code(error != 0 ? error : EIO);
}

bool standard_error_is_terminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

int standard_error_columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) {
    return 0;
  }
  return size.ws_col;
}

void interrupt_guard::take_over() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep reads and writes of the copy from failing half-way.
  action.sa_flags = SA_RESTART;
  // A signal the caller chose to ignore (as a shell does for background jobs) stays ignored.
  for (const auto& [signal_number, previous] : stop_requests) {
    ::sigaction(signal_number, nullptr, previous);
    if (previous->sa_handler != SIG_IGN) {
      ::sigaction(signal_number, &action, nullptr);
    }
  }
}

void interrupt_guard::give_back() {
  for (const auto& [signal_number, previous] : stop_requests) {
    ::sigaction(signal_number, previous, nullptr);
  }
}

}  // namespace zorit::platform
