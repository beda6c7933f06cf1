#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/host/process.h"

namespace zorit::test {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + " failed with Windows error " + std::to_string(GetLastError()));
}

class handle {
 public:
  handle() = default;
  explicit handle(HANDLE value) : value_(value) {}
  ~handle() { reset(); }
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;

  HANDLE get() const { return value_; }
  HANDLE* out() { return &value_; }
  void reset() {
    if (value_ != nullptr && value_ != INVALID_HANDLE_VALUE) {
      CloseHandle(value_);
    }
    value_ = nullptr;
  }

 private:
  HANDLE value_ = nullptr;
};

// A pipe whose write end the child inherits and whose read end stays with the parent: an
// anonymous one, or the one named `name`.
struct child_pipe {
  handle read;
  handle write;

  explicit child_pipe(const std::string& name = {}) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (name.empty()) {
      if (!CreatePipe(read.out(), write.out(), &inherit, 0)) {
        fail("CreatePipe");
      }
    } else {
      const std::string path = "\\\\.\\pipe\\" + name;
      *read.out() = CreateNamedPipeA(path.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     1, 0, 65536, 0, nullptr);
      if (read.get() == INVALID_HANDLE_VALUE) {
        fail("CreateNamedPipe " + name);
      }
      *write.out() =
          CreateFileA(path.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
      if (write.get() == INVALID_HANDLE_VALUE) {
        fail("Opening the pipe " + name);
      }
    }
    if (!SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0)) {
      fail("SetHandleInformation");
    }
  }
};

void read_all(HANDLE from, std::string& into) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    into.append(buffer, n);
  }
}

// One argument as the C runtime's command-line parser will split it again: quoted when it
// is empty or holds white space or quotes; backslashes doubled only where a quote follows.
void append_quoted(const std::wstring& argument, std::wstring& line) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Standard output goes to `output` when it is given, and is captured otherwise; with
// `pipe_name`, it is captured through the pipe of that name, which standard error shares.
process_result run(const std::filesystem::path& program,
                   const std::vector<std::filesystem::path>& arguments,
                   const std::filesystem::path& working_directory, HANDLE output,
                   const std::string& pipe_name = {}) {
  const std::wstring application = std::filesystem::path(program).make_preferred().native();
  // The program's own name is split without backslash rules; quotes alone suffice.
  std::wstring line = L"\"" + application + L"\"";
  for (const auto& argument : arguments) {
    line += L' ';
    append_quoted(argument.native(), line);
  }

  child_pipe out_pipe(pipe_name);
  child_pipe err_pipe;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr));
  if (input.get() == INVALID_HANDLE_VALUE) {
    fail("Opening NUL");
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output != nullptr ? output : out_pipe.write.get();
  startup.hStdError = pipe_name.empty() ? err_pipe.write.get() : out_pipe.write.get();
  PROCESS_INFORMATION info{};
  const std::wstring directory = working_directory.native();
  // Wine under load now and then fails a start with ERROR_INTERNAL_ERROR before the child runs
  // at all; such a start is tried again, a few times. Any other failure is the test's.
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       directory.empty() ? nullptr : directory.c_str(), &startup, &info)) {
      break;
    }
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 3) {
      fail("Starting " + program.string());
    }
  }
  const handle process(info.hProcess);
  const handle thread(info.hThread);
  // Only the child may hold the write ends now, so each read ends when the child does.
  out_pipe.write.reset();
  err_pipe.write.reset();
  input.reset();

  process_result result;
  // Either pipe may fill up first, so standard error is read on a thread of its own.
  std::thread err_reader([&] { read_all(err_pipe.read.get(), result.err); });
  read_all(out_pipe.read.get(), result.out);
  err_reader.join();

  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) {
    fail("GetExitCodeProcess");
  }
  result.exit_code = static_cast<int>(code);
  return result;
}

}  // namespace

process_result run_process(const std::filesystem::path& program,
                           const std::vector<std::filesystem::path>& arguments,
                           const std::filesystem::path& working_directory) {
  return run(program, arguments, working_directory, nullptr);
}

std::optional<process_result> run_process(const std::filesystem::path& program,
                                          const std::vector<std::filesystem::path>& arguments,
                                          const std::filesystem::path& working_directory,
                                          output_sink sink) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (sink == output_sink::full_device) {
    // Wine shows the Linux root as drive Z:, /dev/full included; Windows has no such device.
    handle full(CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, OPEN_EXISTING, 0, nullptr));
    if (full.get() == INVALID_HANDLE_VALUE) {
      return std::nullopt;
    }
    return run(program, arguments, working_directory, full.get());
  }
  // The child's only end of the pipe is the writing one: the reading end is closed first.
  child_pipe closed;
  closed.read.reset();
  return run(program, arguments, working_directory, closed.write.get());
}

std::optional<process_result> run_process_on_named_pipe(
    const std::filesystem::path& program, const std::vector<std::filesystem::path>& arguments,
    const std::string& pipe_name) {
  return run(program, arguments, {}, nullptr, pipe_name);
}

}  // namespace zorit::test
