// Windows itself has no Unix host; under wine the Linux host that runs wine is reached by
// starting its /bin/sh, which wine allows.
#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/host/files.h"
#include "support/host/host_command.h"
#include "support/host/probe.h"
#include "support/host/wine_host.h"

namespace zorit::test {
namespace {

// Wine's kernel32 maps a Windows path to the Unix path it stands for; the result is freed from
// the process heap.
using unix_name_function = char*(CDECL*)(LPCWSTR);

unix_name_function unix_name_mapper() {
  static const unix_name_function mapper = [] {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found =
        kernel32 == nullptr ? nullptr : GetProcAddress(kernel32, "wine_get_unix_file_name");
    // Through a pointer to a function without parameters, which any function pointer may take.
    return reinterpret_cast<unix_name_function>(reinterpret_cast<void (*)()>(found));
  }();
  return mapper;
}

}  // namespace

std::string unix_path(const std::filesystem::path& path) {
  const unix_name_function mapper = unix_name_mapper();
  if (mapper == nullptr) {
    throw std::runtime_error("wine's Unix path mapping is not available here");
  }
  std::filesystem::path known = std::filesystem::absolute(path);
  std::vector<std::string> missing;  // the parts below `known`, last first
  for (;;) {
    if (char* name = mapper(known.c_str())) {
      std::string mapped(name);
      HeapFree(GetProcessHeap(), 0, name);
      while (mapped.size() > 1 && mapped.back() == '/') {
        mapped.pop_back();
      }
      for (auto part = missing.rbegin(); part != missing.rend(); ++part) {
        mapped += '/';
        mapped += *part;
      }
      return mapped;
    }
    const std::filesystem::path parent = known.parent_path();
    if (parent == known) {
      throw std::runtime_error("wine has no Unix path for " + path.string());
    }
    if (!known.filename().empty()) {
      missing.push_back(known.filename().string());
    }
    known = parent;
  }
}

process_result host_command(const std::string& script) {
  if (!under_wine()) {
    throw std::runtime_error("no Unix host to run a command on: this is Windows itself");
  }
  const work_folder work("host");
  const std::string folder = shell_quoted(unix_path(work.path()));
  write_file(work.path() / "script.sh", script);
  // Wine starts a Unix program detached, with no handle to wait on: the command says that it
  // has ended by renaming its status file into place.
  write_file(work.path() / "run.sh",
             "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"
             "export PATH\n"
             "cd /\n"
             "/bin/sh " +
                 folder + "/script.sh </dev/null >" + folder + "/out 2>" + folder +
                 "/err\n"
                 "echo $? >" +
                 folder +
                 "/status.new\n"
                 "mv " +
                 folder + "/status.new " + folder + "/status\n");
  const std::filesystem::path status = work.path() / "status";
  const HANDLE change =
      FindFirstChangeNotificationW(work.path().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);

  std::wstring line =
      L"/bin/sh \"" + std::filesystem::path(unix_path(work.path())).wstring() + L"/run.sh\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    const DWORD error = GetLastError();
    if (change != INVALID_HANDLE_VALUE) {
      FindCloseChangeNotification(change);
    }
    throw std::runtime_error("cannot start the host's /bin/sh: Windows error " +
                             std::to_string(error));
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::error_code error;
  while (!std::filesystem::exists(status, error)) {
    if (std::chrono::steady_clock::now() > deadline) {
      if (change != INVALID_HANDLE_VALUE) {
        FindCloseChangeNotification(change);
      }
      throw std::runtime_error("the host command did not end within a minute: " + script);
    }
    // A change in the folder wakes the wait; the timeout covers a change that went unnoticed.
    if (change != INVALID_HANDLE_VALUE) {
      WaitForSingleObject(change, 100);
      FindNextChangeNotification(change);
    } else {
      Sleep(10);
    }
  }
  if (change != INVALID_HANDLE_VALUE) {
    FindCloseChangeNotification(change);
  }
  process_result result;
  result.exit_code = std::stoi(read_file(status));
  result.out = read_file(work.path() / "out");
  result.err = read_file(work.path() / "err");
  return result;
}

std::string host_path(const std::filesystem::path& path) {
  if (!under_wine()) {
    throw std::runtime_error("no Unix host to name a path for: this is Windows itself");
  }
  return shell_quoted(unix_path(path));
}

}  // namespace zorit::test
