// Windows delivers Ctrl+C only to a console; under wine the Linux host sends this process
// SIGINT, which wine turns into a console control event. Under wine an entry is given to another
// user by the host, which wine then shows owned by someone else (S-1-5-7); Windows itself gives
// a test no other account. Windows has no exchange of two names.
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "support/host/host_command.h"
#include "support/host/probe.h"
#include "support/host/races.h"
#include "support/host/wine_host.h"

namespace zorit::test {
namespace {

// This process's id on the Unix side, which wine does not tell: the host looks for the one
// process that maps a file of a name made up for the purpose.
std::optional<std::string> own_unix_process_id() {
  const work_folder work("self");
  const std::wstring name = L"mapped-by-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount64());
  const std::filesystem::path marker = work.path() / name;
  const HANDLE file = CreateFileW(marker.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  DWORD written = 0;
  WriteFile(file, "x", 1, &written, nullptr);
  const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const void* view = mapping == nullptr ? nullptr : MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  std::optional<std::string> id;
  if (view != nullptr) {
    const process_result found = host_command("for p in /proc/[0-9]*; do grep -qsF " +
                                              shell_quoted(std::filesystem::path(name).string()) +
                                              " \"$p/maps\" && echo \"${p#/proc/}\"; done; true");
    const std::string& out = found.out;
    if (found.exit_code == 0 && !out.empty() && out.find('\n') == out.size() - 1 &&
        out.find_first_not_of("0123456789\n") == std::string::npos) {
      id = out.substr(0, out.size() - 1);
    }
    UnmapViewOfFile(view);
  }
  if (mapping != nullptr) {
    CloseHandle(mapping);
  }
  CloseHandle(file);
  return id;
}

HANDLE dispatch_started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
std::atomic<HANDLE> dispatch_thread{nullptr};

// Installed last, so called first for a console control event while interrupt_self waits:
// notes the thread that runs the handlers, whose end means that they all have run, and passes
// the event on.
BOOL WINAPI note_dispatch(DWORD) {
  dispatch_thread = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
  SetEvent(dispatch_started);
  return FALSE;
}

}  // namespace

bool give_to_another_user(const std::filesystem::path& path) {
  return under_wine() && host_command("chown -h 4242:4242 " + host_path(path)).exit_code == 0;
}

bool exchange_entries(const std::filesystem::path&, const std::filesystem::path&) {
  return false;  // Windows has no such rename; it also keeps the folders the import holds in place
}

bool interrupt_self() {
  if (!under_wine() || dispatch_started == nullptr) {
    // Windows delivers Ctrl+C only to a console, and GenerateConsoleCtrlEvent would reach every
    // process on it.
    return false;
  }
  static const std::optional<std::string> unix_id = own_unix_process_id();
  if (!unix_id) {
    return false;
  }
  ResetEvent(dispatch_started);
  SetConsoleCtrlHandler(note_dispatch, TRUE);
  bool ran = false;
  // Wine turns SIGINT into a console control event, run on a thread of its own.
  if (host_command("kill -INT " + *unix_id).exit_code == 0 &&
      WaitForSingleObject(dispatch_started, 60000) == WAIT_OBJECT_0) {
    if (const HANDLE thread = dispatch_thread.exchange(nullptr)) {
      ran = WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0;
      CloseHandle(thread);
    }
  }
  SetConsoleCtrlHandler(note_dispatch, FALSE);
  return ran;
}

}  // namespace zorit::test
