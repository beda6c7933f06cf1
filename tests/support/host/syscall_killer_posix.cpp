#include "support/host/syscall_killer_posix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace zorit::test {
namespace {

// Long enough for any run of the tool under the sanitizers; reached only by a run that hangs.
constexpr std::chrono::seconds run_bound{120};

// A counted call: where its arguments name paths, the descriptor written and the open flags
// (-1: none).
struct watched_call {
  long number;
  const char* name;
  int path = -1;
  int second_path = -1;
  int descriptor = -1;
  int open_flags = -1;
};

// The legacy calls that take a path from the current folder exist on x86-64 only.
const std::vector<watched_call>& watched_calls() {
  static const std::vector<watched_call> calls = {
#ifdef SYS_open
      {SYS_open, "open", 0, -1, -1, 1},
      {SYS_creat, "creat", 0},
      {SYS_mkdir, "mkdir", 0},
      {SYS_unlink, "unlink", 0},
      {SYS_rmdir, "rmdir", 0},
      {SYS_rename, "rename", 0, 1},
      {SYS_link, "link", 0, 1},
      {SYS_symlink, "symlink", 0, 1},
      {SYS_chmod, "chmod", 0},
      {SYS_chown, "chown", 0},
      {SYS_lchown, "lchown", 0},
#endif
      {SYS_openat, "openat", 1, -1, -1, 2},
      {SYS_openat2, "openat2", 1},
      {SYS_mkdirat, "mkdirat", 1},
      {SYS_unlinkat, "unlinkat", 1},
      {SYS_renameat, "renameat", 1, 3},
      {SYS_renameat2, "renameat2", 1, 3},
      {SYS_linkat, "linkat", 1, 3},
      {SYS_symlinkat, "symlinkat", 0, 2},
      {SYS_fchmodat, "fchmodat", 1},
      {SYS_fchownat, "fchownat", 1},
      {SYS_truncate, "truncate", 0},
      {SYS_write, "write", -1, -1, 0},
      {SYS_pwrite64, "pwrite64", -1, -1, 0},
      {SYS_writev, "writev", -1, -1, 0},
      {SYS_pwritev, "pwritev", -1, -1, 0},
      {SYS_pwritev2, "pwritev2", -1, -1, 0},
      {SYS_copy_file_range, "copy_file_range", -1, -1, 2},
      {SYS_sendfile, "sendfile", -1, -1, 0},
      {SYS_ftruncate, "ftruncate", -1, -1, 0},
      {SYS_fallocate, "fallocate", -1, -1, 0},
      {SYS_fchmod, "fchmod", -1, -1, 0},
      {SYS_fchown, "fchown", -1, -1, 0},
  };
  return calls;
}

// A number as ptrace takes it in place of an address: a whole register wide.
void* as_argument(std::uint64_t value) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

const watched_call* find_watched(std::uint64_t number) {
  for (const watched_call& call : watched_calls()) {
    if (static_cast<std::uint64_t>(call.number) == number) {
      return &call;
    }
  }
  return nullptr;
}

// Whether the call, about to run in the thread `tid`, can change the file system: an open only
// when it may create, truncate or write, a write only to a file (the sanitizers' runtime writes to
// pipes of its own, on any thread, to probe memory).
bool may_change(pid_t tid, const watched_call& call, const std::uint64_t* args) {
  if (call.open_flags >= 0) {
    return (args[call.open_flags] & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  }
  if (call.descriptor >= 0 && call.path < 0) {
    struct stat target {};
    const std::string link =
        "/proc/" + std::to_string(tid) + "/fd/" + std::to_string(args[call.descriptor]);
    return ::stat(link.c_str(), &target) != 0 || S_ISREG(target.st_mode) || S_ISDIR(target.st_mode);
  }
  return true;
}

// A string of the traced thread's memory, cut at 256 bytes.
std::string read_string(pid_t tid, std::uint64_t address) {
  std::string text;
  while (text.size() < 256) {
    errno = 0;
    const long word = ::ptrace(PTRACE_PEEKDATA, tid, as_argument(address + text.size()), nullptr);
    if (errno != 0) {
      return text + "?";
    }
    char bytes[sizeof word];
    std::memcpy(bytes, &word, sizeof word);
    for (const char c : bytes) {
      if (c == '\0') {
        return text;
      }
      text += c;
    }
  }
  return text + "...";
}

std::string describe(pid_t tid, const watched_call& call, const std::uint64_t* args) {
  std::string text = std::string(call.name) + "(";
  if (call.path >= 0) {
    text += '"' + read_string(tid, args[call.path]) + '"';
  }
  if (call.second_path >= 0) {
    text += ", \"" + read_string(tid, args[call.second_path]) + '"';
  }
  if (call.descriptor >= 0) {
    text += "fd " + std::to_string(args[call.descriptor]);
  }
  return text + ")";
}

class descriptor {
 public:
  explicit descriptor(int fd = -1) noexcept : fd_(fd) {}
  ~descriptor() { reset(); }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int get() const noexcept { return fd_; }
  void reset() noexcept {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_;
};

std::string read_all(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
    if (n <= 0) {
      return text;
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
    at += n;
  }
}

// Kills the program when the run has not ended within run_bound. Through a descriptor of the
// process, so that it can never hit another process that took the number of one reaped.
class watchdog {
 public:
  explicit watchdog(int process) : process_(process), thread_([this] { watch(); }) {}
  ~watchdog() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  watchdog(const watchdog&) = delete;
  watchdog& operator=(const watchdog&) = delete;

  bool fired() const {
    const std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    if (!wake_.wait_for(lock, run_bound, [this] { return done_; })) {
      fired_ = true;
      ::syscall(SYS_pidfd_send_signal, process_, SIGKILL, nullptr, 0);
    }
  }

  int process_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

bool stops_the_process(int signal_number) {
  return signal_number == SIGSTOP || signal_number == SIGTSTP || signal_number == SIGTTIN ||
         signal_number == SIGTTOU;
}

}  // namespace

traced_run run_traced(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment,
                      const kill_plan& plan) {
  traced_run run;
  // Everything the child needs is made before the fork: after it, the child only calls what is
  // safe in a copy of a process that may have several threads.
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    variables[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
  }
  for (const auto& [name, value] : environment) {
    variables[name] = value;
  }
  std::string& asan = variables["ASAN_OPTIONS"];
  asan += (asan.empty() ? "" : ":") + std::string("detect_leaks=0");
  std::vector<std::string> assignments;
  for (const auto& [name, value] : variables) {
    assignments.push_back(name + "=" + value);
  }
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& assignment : assignments) {
    envp.push_back(assignment.data());
  }
  envp.push_back(nullptr);

  // Output goes to memory files rather than pipes: a program that writes much never waits for
  // this process, which reads nothing until the program has ended.
  const descriptor out(::memfd_create("traced-out", MFD_CLOEXEC));
  const descriptor err(::memfd_create("traced-err", MFD_CLOEXEC));
  std::array<int, 2> input{-1, -1};
  if (plan.signal_at_input != 0) {
    if (::pipe2(input.data(), O_CLOEXEC) != 0) {
      input = {-1, -1};
    }
  } else {
    input[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  descriptor input_read(input[0]);
  descriptor input_write(input[1]);
  if (out.get() < 0 || err.get() < 0 || input_read.get() < 0) {
    run.fault = std::string("cannot prepare the standard streams: ") + std::strerror(errno);
    return run;
  }

  const pid_t child = ::fork();
  if (child < 0) {
    run.fault = std::string("fork: ") + std::strerror(errno);
    return run;
  }
  if (child == 0) {
    if (::dup2(input_read.get(), STDIN_FILENO) < 0 || ::dup2(out.get(), STDOUT_FILENO) < 0 ||
        ::dup2(err.get(), STDERR_FILENO) < 0) {
      ::_exit(127);
    }
    // A group of its own, so that waiting for its threads never takes a child of someone else's.
    ::setpgid(0, 0);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      ::_exit(126);
    }
    // Stops with SIGTRAP once the program is loaded, before it runs.
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  input_read.reset();
  // By system call: the C library's own declarations of it cannot be linked from C++ everywhere.
  const descriptor process(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  const watchdog bound(process.get());

  int status = 0;
  while (::waitpid(child, &status, __WALL) < 0 && errno == EINTR) {
  }
  if (!WIFSTOPPED(status)) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126) {
      run.unavailable = "this system refuses to let a test trace its child";
    } else {
      run.fault = "cannot start " + words[0];
    }
    return run;
  }
  if (::ptrace(PTRACE_SETOPTIONS, child, nullptr,
               as_argument(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC |
                           PTRACE_O_EXITKILL)) != 0) {
    run.unavailable = std::string("ptrace options: ") + std::strerror(errno);
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, __WALL) < 0 && errno == EINTR) {
    }
    return run;
  }

  bool counting = plan.signal_at_input == 0;
  bool ending = false;  // killed: only its end is awaited
  std::set<pid_t> started{child};
  std::map<pid_t, std::string> counted_in_flight;  // by thread: the counted call it is in
  const auto end_it = [&](std::string fault) {
    if (run.fault.empty()) {
      run.fault = std::move(fault);
    }
    ::kill(child, SIGKILL);
    ending = true;
  };
  int resume_signal = 0;
  pid_t stopped = child;
  for (;;) {
    if (stopped != 0 && !ending) {
      // A thread that vanished meanwhile (ESRCH) reports its end below.
      ::ptrace(PTRACE_SYSCALL, stopped, nullptr, as_argument(resume_signal));
    }
    stopped = 0;
    resume_signal = 0;
    // Every thread of the program is a child of this process while it is traced.
    const pid_t tid = ::waitpid(-child, &status, __WALL);
    if (tid < 0) {
      if (errno == EINTR) {
        continue;
      }
      run.fault = std::string("waitpid: ") + std::strerror(errno);
      break;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (tid == child) {
        run.result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      counted_in_flight.erase(tid);
      continue;
    }
    if (!WIFSTOPPED(status) || ending) {
      continue;
    }
    stopped = tid;
    const int signal_number = WSTOPSIG(status);
    const bool first_stop = started.insert(tid).second;
    if (signal_number == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, as_argument(sizeof info), &info) <= 0) {
        end_it(std::string("PTRACE_GET_SYSCALL_INFO: ") + std::strerror(errno));
        continue;
      }
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        counted_in_flight.erase(tid);
        const std::uint64_t* args = info.entry.args;
        if (!counting && info.entry.nr == SYS_read && args[0] == STDIN_FILENO) {
          ::kill(child, plan.signal_at_input);
          input_write.reset();
          counting = true;
        }
        const watched_call* call = find_watched(info.entry.nr);
        if (counting && call != nullptr && may_change(tid, *call, args)) {
          counted_in_flight[tid] = describe(tid, *call, args);
        }
      } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
        const auto in_flight = counted_in_flight.find(tid);
        if (in_flight != counted_in_flight.end()) {
          ++run.counted;
          run.last_counted = in_flight->second;
          counted_in_flight.erase(in_flight);
          if (run.counted == plan.after) {
            run.killed = true;
            end_it({});
          }
        }
      }
    } else if ((status >> 16) != 0) {
      // A clone or exec event: nothing to pass on.
    } else if (first_stop && signal_number == SIGSTOP) {
      // A new thread starts stopped: that stop is the tracing's own, not the program's.
    } else if (stops_the_process(signal_number)) {
      end_it("stopped by signal " + std::to_string(signal_number));
    } else {
      resume_signal = signal_number;
    }
  }
  if (bound.fired()) {
    run.fault = "did not end within " + std::to_string(run_bound.count()) + " s";
  } else if (!counting && run.fault.empty()) {
    run.fault = "never read its standard input";
  }
  run.result.out = read_all(out.get());
  run.result.err = read_all(err.get());
  return run;
}

}  // namespace zorit::test
