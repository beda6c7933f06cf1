#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/host/process.h"

extern char** environ;

namespace zorit::test {
namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

class pipe_pair {
 public:
  pipe_pair() {
    if (::pipe2(ends_.data(), O_CLOEXEC) != 0) {
      fail("pipe", errno);
    }
  }
  ~pipe_pair() {
    close_read();
    close_write();
  }
  pipe_pair(const pipe_pair&) = delete;
  pipe_pair& operator=(const pipe_pair&) = delete;

  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void close_read() { close_end(0); }
  void close_write() { close_end(1); }

 private:
  void close_end(int which) {
    if (ends_[which] >= 0) {
      ::close(ends_[which]);
      ends_[which] = -1;
    }
  }
  std::array<int, 2> ends_{-1, -1};
};

class spawn_actions {
 public:
  spawn_actions() { posix_spawn_file_actions_init(&actions_); }
  ~spawn_actions() { posix_spawn_file_actions_destroy(&actions_); }
  spawn_actions(const spawn_actions&) = delete;
  spawn_actions& operator=(const spawn_actions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

// Reads the pipes until each reaches its end; either may fill up first. `out_pipe` is null
// when standard output is not captured.
void drain(pipe_pair* out_pipe, pipe_pair& err_pipe, process_result& result) {
  std::array<pollfd, 2> fds{{{out_pipe != nullptr ? out_pipe->read_end() : -1, POLLIN, 0},
                             {err_pipe.read_end(), POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open_count = out_pipe != nullptr ? 2 : 1;
  std::array<char, 65536> buffer{};
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("poll", errno);
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

constexpr const char* full_device = "/dev/full";

// Standard output captured when `sink` is empty.
process_result run(const std::filesystem::path& program,
                   const std::vector<std::filesystem::path>& arguments,
                   const std::filesystem::path& working_directory,
                   std::optional<output_sink> sink) {
  std::vector<std::string> words{program.string()};
  for (const auto& argument : arguments) {
    words.push_back(argument.string());
  }
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  pipe_pair out_pipe;
  pipe_pair err_pipe;
  spawn_actions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (sink == output_sink::full_device) {
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, full_device, O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(actions.get(), out_pipe.write_end(), STDOUT_FILENO);
  }
  if (sink == output_sink::closed_pipe) {
    out_pipe.close_read();
  }
  posix_spawn_file_actions_adddup2(actions.get(), err_pipe.write_end(), STDERR_FILENO);
  if (!working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.get(), working_directory.c_str());
  }
  pid_t child = 0;
  const int error = ::posix_spawn(&child, argv[0], actions.get(), nullptr, argv.data(), environ);
  if (error != 0) {
    fail("cannot start " + words[0], error);
  }
  out_pipe.close_write();
  err_pipe.close_write();

  process_result result;
  drain(sink ? nullptr : &out_pipe, err_pipe, result);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      fail("waitpid", errno);
    }
  }
  if (!WIFEXITED(status)) {
    throw std::runtime_error(words[0] + " ended by a signal");
  }
  result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace

process_result run_process(const std::filesystem::path& program,
                           const std::vector<std::filesystem::path>& arguments,
                           const std::filesystem::path& working_directory) {
  return run(program, arguments, working_directory, std::nullopt);
}

std::optional<process_result> run_process(const std::filesystem::path& program,
                                          const std::vector<std::filesystem::path>& arguments,
                                          const std::filesystem::path& working_directory,
                                          output_sink sink) {
  if (sink == output_sink::full_device && ::access(full_device, W_OK) != 0) {
    return std::nullopt;
  }
  return run(program, arguments, working_directory, sink);
}

std::optional<process_result> run_process_on_named_pipe(const std::filesystem::path&,
                                                        const std::vector<std::filesystem::path>&,
                                                        const std::string&) {
  return std::nullopt;
}

}  // namespace zorit::test
