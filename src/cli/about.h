// What the tool says about itself: the short help that `--help` and `-h` print, and the
// report that `--version` prints (the version, the executable the build accepts, whether the
// build accepts only the demo disc's executable, and the platform), each ending in a line feed.
#pragma once

#include <string>

namespace zorit::cli {

std::string help_text();
std::string version_text();

}  // namespace zorit::cli
