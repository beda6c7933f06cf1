// A test program: the tool's own process, stopped at a chosen step of an import so that a test
// can kill it or interrupt it right there. ZORIT_STOP_AT names the step: started, created,
// verified, returned, or file:<disc path> (right before that file). At that step the program
// writes "stopped" and a line feed to standard output and waits until its standard input ends,
// then goes on as the tool would.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/cli.h"

namespace {

void stop() {
  static_cast<void>(::write(STDOUT_FILENO, "stopped\n", 8));
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
}

const char* step_name(zorit::import_step step) {
  switch (step) {
    case zorit::import_step::started:
      return "started";
    case zorit::import_step::created:
      return "created";
    case zorit::import_step::verified:
      return "verified";
    case zorit::import_step::returned:
      return "returned";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const char* at = std::getenv("ZORIT_STOP_AT");
  const std::string stop_at = at != nullptr ? at : "";
  zorit::import_hooks hooks;
  hooks.reached = [&](zorit::import_step step) {
    if (stop_at == step_name(step)) {
      stop();
    }
  };
  hooks.file_started = [&](const std::filesystem::path& disc_path) {
    if (stop_at == "file:" + disc_path.generic_string()) {
      stop();
    }
  };
  return zorit::cli::run_process(argc, argv, hooks);
}
