// Test support (Linux): runs a program under ptrace and kills it with SIGKILL right after the
// N-th of its calls that can change the file system has returned, so that a test can visit,
// one after another and the same way every time, each state a crash of that program can leave.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/host/process.h"

namespace zorit::test {

// The calls counted are those after which a kill can leave the file system in a state no earlier
// kill left: every call that makes, removes or renames an entry, writes or truncates a file or
// changes its mode (mkdir, creat, unlink, rmdir, rename, link, symlink in all their forms, write
// and pwrite in all theirs to a file, copy_file_range, sendfile, ftruncate, fallocate, chmod and
// chown in all theirs), and every open that may create, truncate or write (open and openat with
// O_CREAT, O_TRUNC or write access; openat2 always, as its flags lie in memory). Left out, since a
// kill right after one leaves exactly what a kill right after the counted call before it left:
// opens for reading (the loader's, the sanitizers' and every lookup), writes to pipes, sockets and
// devices, close and flock (the kill closes every descriptor and drops every lock itself), and
// fsync, fdatasync, syncfs and sync_file_range (what they add shows only after a power cut, never
// after a kill).
struct kill_plan {
  // The counted call right after whose return the program is killed (1: the first); 0: never.
  std::size_t after = 0;
  // When not 0, the program's standard input is a pipe and its first read of it is where the
  // test acts: the program is sent this signal there, its standard input ends, and only from
  // then on are calls counted. Otherwise standard input is empty and counting starts with the
  // program.
  int signal_at_input = 0;
};

struct traced_run {
  // Why the program could not be traced here (the system refused ptrace); nothing else is set.
  std::string unavailable;
  // What went wrong with the run itself: the program could not be started, stopped by a signal
  // (then killed), did not end within two minutes (then killed), or never read its standard input
  // when the plan waited for that. Empty normally.
  std::string fault;
  bool killed = false;       // killed right after the plan's counted call
  std::size_t counted = 0;   // counted calls that returned, up to the kill
  std::string last_counted;  // the last of them, e.g. `unlinkat("zorit_import-unfinished")`
  // Its exit code (-1 when a signal ended it) and what it wrote on standard output and error.
  process_result result;
};

// Runs `program` with `arguments` (not counting its own name) in this process's environment with
// `environment` set on top, and follows every thread of it. ASAN_OPTIONS gains
// detect_leaks=0: the leak check at exit traces the process itself, which a traced process
// cannot allow. Only the calls of one thread at a time are deterministic in their order, so a
// program whose several threads change the file system is not killed at a repeatable point.
traced_run run_traced(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment,
                      const kill_plan& plan);

}  // namespace zorit::test
