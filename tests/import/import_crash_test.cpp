// The import as a process that dies or is interrupted at a chosen step (POSIX): the child, the
// tool's own entry with a stop at that step (stopping_import.cpp), is killed with SIGKILL or sent
// SIGTERM or SIGHUP (a closed terminal) there. A kill leaves no folder under the destination's
// name, `inspect` calls what it left unfinished, and the next import to the same destination
// completes; an interrupt at any moment ends with the cancel or the result, never silently.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/messages.h"
#include "import/destination.h"
#include "import/messages.h"
#include "support/disc/demo_disc_fixture.h"
#include "support/host/captured_run.h"
#include "support/host/files.h"
#include "support/host/process.h"
#include "support/host/tree_snapshot.h"

namespace zorit {
namespace {

// The child, running until it reports its stop.
class stopped_child {
 public:
  stopped_child(const std::string& step, const std::vector<std::string>& arguments) {
    int in[2];
    int out[2];
    int err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        ::close(fd);
      }
      ::setenv("ZORIT_STOP_AT", step.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(ZORIT_STOPPING_IMPORT)};
      for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    input_ = in[1];
    output_ = out[0];
    error_ = err[0];
    // Up to the stop, the child writes nothing else on standard output.
    std::string line;
    char byte = 0;
    while (line != "stopped\n" && ::read(output_, &byte, 1) == 1) {
      line += byte;
    }
    stopped_ = line == "stopped\n";
  }

  ~stopped_child() {
    for (const int fd : {input_, output_, error_}) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  bool stopped() const { return stopped_; }

  // Sends `signal_number`, lets the child go on, and waits for its end. The exit code, or -1
  // when a signal ended it.
  int finish(int signal_number) {
    ::kill(pid_, signal_number);
    ::close(input_);
    input_ = -1;
    out = drain(output_);
    err = drain(error_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out;
  std::string err;

 private:
  static std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
  bool stopped_ = false;
};

class import_crash_test : public test::demo_disc_fixture {
 protected:
  std::vector<std::string> import_arguments() const {
    return {"import", image.string(), destination.string()};
  }

  // Runs a command in this process: exit code and what it printed.
  static test::process_result run(const std::vector<std::filesystem::path>& arguments) {
    return test::run_captured(
        [&](std::ostream& out, std::ostream& err) { return cli::run(arguments, out, err, {}); });
  }

  std::filesystem::path destination = temp / "new" / "out";
  std::filesystem::path unfinished = unfinished_import_path(destination);
};

std::string line(const char* text) {
  return std::string(text) + '\n';
}

TEST_F(import_crash_test,
       a_killed_import_leaves_no_finished_looking_folder_and_the_next_completes) {
  for (const char* step : {"created", "file:data/level2.pak", "file:readme.txt", "verified"}) {
    SCOPED_TRACE(step);
    stopped_child child(step, import_arguments());
    ASSERT_TRUE(child.stopped());
    EXPECT_EQ(child.finish(SIGKILL), -1);
    EXPECT_FALSE(std::filesystem::exists(destination));
    ASSERT_TRUE(std::filesystem::is_regular_file(unfinished / unfinished_marker_name));
    EXPECT_EQ(run({"inspect", unfinished}),
              (test::process_result{1, "", line(import_messages::unfinished_import)}));
    EXPECT_EQ(run({"inspect", unfinished / "default.xex"}),
              (test::process_result{1, "", line(import_messages::unfinished_import)}));

    EXPECT_EQ(run({"import", image, destination}),
              (test::process_result{0, line(cli_messages::import_complete), ""}));
    EXPECT_FALSE(std::filesystem::exists(unfinished));
    EXPECT_FALSE(std::filesystem::exists(destination / unfinished_marker_name));
    EXPECT_EQ(test::read_file(destination / "readme.txt"), "Demo disc for zorit_import.\n");
    EXPECT_EQ(run({"inspect", destination}),
              (test::process_result{0, line(cli_messages::executable_verified), ""}));
    std::filesystem::remove_all(temp / "new");
  }
}

TEST_F(import_crash_test, a_live_import_is_never_disturbed_by_a_second_one) {
  stopped_child child("file:data/level2.pak", import_arguments());
  ASSERT_TRUE(child.stopped());
  const auto before = test::snapshot(temp.path());
  EXPECT_EQ(run({"import", image, destination}),
            (test::process_result{1, "", line(import_messages::cannot_create_destination)}));
  EXPECT_EQ(test::snapshot(temp.path()), before);
  // The live one is then interrupted: it cancels and removes its own folder.
  EXPECT_EQ(child.finish(SIGTERM), 1);
  EXPECT_EQ(child.out, "");
  EXPECT_EQ(child.err, line(import_messages::cancelled));
  EXPECT_FALSE(std::filesystem::exists(unfinished));
  EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(import_crash_test, an_interrupt_at_any_moment_ends_with_the_cancel_or_the_result) {
  struct interrupt_case {
    const char* step;
    int signal_number;  // SIGTERM, or SIGHUP: the terminal closed
    bool completes;
  };
  for (const interrupt_case& c : {
           interrupt_case{"started", SIGTERM, false},
           interrupt_case{"created", SIGTERM, false},
           interrupt_case{"verified", SIGTERM, false},
           interrupt_case{"returned", SIGTERM, true},
           interrupt_case{"started", SIGHUP, false},
           interrupt_case{"created", SIGHUP, false},
           interrupt_case{"verified", SIGHUP, false},
           interrupt_case{"returned", SIGHUP, true},
       }) {
    SCOPED_TRACE(std::string(c.step) + (c.signal_number == SIGHUP ? ", SIGHUP" : ", SIGTERM"));
    stopped_child child(c.step, import_arguments());
    ASSERT_TRUE(child.stopped());
    const int code = child.finish(c.signal_number);
    if (c.completes) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(child.out, line(cli_messages::import_complete));
      EXPECT_EQ(child.err, "");
      EXPECT_TRUE(std::filesystem::is_regular_file(destination / "default.xex"));
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(child.out, "");
      EXPECT_EQ(child.err, line(import_messages::cancelled));
      EXPECT_FALSE(std::filesystem::exists(destination));
      EXPECT_FALSE(std::filesystem::exists(unfinished));
    }
    std::filesystem::remove_all(temp / "new");
  }
}

}  // namespace
}  // namespace zorit
