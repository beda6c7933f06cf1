// The project's demo disc: a synthetic default.xex of 1 MiB whose size and digest are the
// build's default accepted executable, a `data` folder and a few files beside it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/disc/image_builder.h"
#include "verify/expected_executable.h"

namespace zorit::test {

// The demo executable's identity, whatever the build was configured to accept.
const executable_identity& demo_executable_identity();
bytes demo_executable();

// The demo disc's files, '/'-separated paths in byte order (as its file list names them).
std::vector<std::pair<std::string, bytes>> demo_disc_files();

// A builder holding the demo disc's tree; tests may add to it before building.
image_builder demo_disc_builder();

// Writes every file of the demo disc into `folder` (made if missing), as an import makes it.
void write_demo_game(const std::filesystem::path& folder);

// True when the built tool accepts the demo executable (the build's default settings).
bool build_accepts_demo();

}  // namespace zorit::test
