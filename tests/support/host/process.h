// Test support: runs a program as a child process and captures what it writes. Each argument
// reaches the child exactly as given (quoted for the Windows command line where needed);
// standard input is empty, standard output and standard error are captured separately.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zorit::test {

struct process_result {
  int exit_code = -1;
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte

  bool operator==(const process_result&) const = default;
};

void PrintTo(const process_result& result, std::ostream* os);

// Runs `program` with `arguments` (not counting the program's own name) in
// `working_directory` (the current one when empty) and waits for it to end. A program that
// cannot be started, or that ends by a signal, raises std::runtime_error.
process_result run_process(const std::filesystem::path& program,
                           const std::vector<std::filesystem::path>& arguments,
                           const std::filesystem::path& working_directory = {});

// Where a child's standard output goes when it is not captured.
enum class output_sink {
  full_device,  // a device on which every write fails for want of space (Linux's /dev/full)
  closed_pipe,  // a pipe whose reading end was closed before the child started
};

// Runs `program` as run_process does, with standard output going to `sink`; the result's
// `out` stays empty. Nothing when this system has no such sink (Windows has no full device;
// wine reaches Linux's as Z:\dev\full).
std::optional<process_result> run_process(const std::filesystem::path& program,
                                          const std::vector<std::filesystem::path>& arguments,
                                          const std::filesystem::path& working_directory,
                                          output_sink sink);

// Runs `program` as run_process does, with standard output and standard error both writing to
// one pipe named `pipe_name` (ASCII, in the system's namespace of named pipes), as a terminal
// that works through pipes hands its own to a program; all that arrives is in the result's
// `out`. Nothing where pipes have no names (POSIX).
std::optional<process_result> run_process_on_named_pipe(
    const std::filesystem::path& program, const std::vector<std::filesystem::path>& arguments,
    const std::string& pipe_name);

}  // namespace zorit::test
