// Test support: shell commands on the Unix system that runs the tests, for what the tests' own
// system cannot do itself. Under wine that is the Linux host outside it; Windows itself has none
// (probe.h's host_commands_available says where there is one).
#pragma once

#include <filesystem>
#include <string>

#include "support/host/process.h"

namespace zorit::test {

// Runs `script` with /bin/sh on the Unix system that runs the tests (under wine: the Linux host,
// outside wine) with standard input empty, waits for it to end and returns its exit status and
// output. Raises std::runtime_error where there is no such host, when the shell cannot be
// started, or when it has not ended within a minute.
process_result host_command(const std::string& script);

// The host's name for `path` (made absolute against the current folder first), quoted for the
// shell: the path itself on POSIX, the Unix path that wine maps it to under wine. The path need
// not exist.
std::string host_path(const std::filesystem::path& path);

// `text` as one word of a shell command, whatever it holds.
std::string shell_quoted(const std::string& text);

}  // namespace zorit::test
