#include "support/host/host_command.h"

namespace zorit::test {

process_result host_command(const std::string& script) {
  return run_process("/bin/sh", {"-c", script});
}

std::string host_path(const std::filesystem::path& path) {
  return shell_quoted(std::filesystem::absolute(path).string());
}

}  // namespace zorit::test
