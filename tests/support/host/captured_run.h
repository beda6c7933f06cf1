// Test support: a call of the tool's entry in this process (cli::run and its kin) with both of
// its output streams captured, returned as a process_result, so that a run in this process
// compares and prints like a run of the built tool as a child.
#pragma once

#include <functional>
#include <ostream>
#include <sstream>

#include "support/host/process.h"

namespace zorit::test {

// Calls `entry` with two streams it writes as standard output and standard error; its result
// is the exit code.
inline process_result run_captured(
    const std::function<int(std::ostream& out, std::ostream& err)>& entry) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = entry(out, err);
  return {code, out.str(), err.str()};
}

}  // namespace zorit::test
