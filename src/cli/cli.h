// The command-line front end: dispatches `inspect` and `import`, prints their result lines
// on `out`, and turns every failure into one line on `err`. Returns the exit code: 0 done,
// 1 failed, 2 usage. This is the only place that catches.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

namespace zorit::cli {

// `arguments` excludes the program name.
int run(const std::vector<std::filesystem::path>& arguments, std::ostream& out, std::ostream& err);

}  // namespace zorit::cli
