// Test support: runs a program as a child process and captures what it writes. Each argument
// reaches the child exactly as given (quoted for the Windows command line where needed);
// standard input is empty, standard output and standard error are captured separately.
#pragma once

#include <filesystem>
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

}  // namespace zorit::test
