/*
 * Builds both texts as strings and leaves the printing to the caller. The help is fixed, while the
 * version report is put together from the build's macros, its accepted executable and its disc
 * file lists.
 */
#include "cli/about.h"

#include "build_info.h"
#include "verify/disc_file_lists.h"
#include "verify/expected_executable.h"

namespace zorit::cli {

// Adjacent literals join into one string, so each line carries its own line feed, the last one
// too: the caller prints the text without adding any.
std::string help_text() {
  return "Usage:\n"
         "  zorit_import inspect <disc.iso|game-folder|default.xex>\n"
         "      Checks that a disc image, a game folder or a default.xex holds the one\n"
         "      game executable this build accepts and, where the build lists the disc's\n"
         "      files, every one of them; for an image, counts its files too.\n"
         "  zorit_import import <disc.iso> <new-output-folder>\n"
         "      Verifies the disc image, copies all its files into a new folder and\n"
         "      verifies the copy (every file, where the build lists the disc's files);\n"
         "      after a failure the new folder is removed again.\n"
         "  zorit_import --help | -h\n"
         "      Prints this help.\n"
         "  zorit_import --version\n"
         "      Prints the version, the executable and disc file lists this build\n"
         "      accepts, and the platform.\n"
         "\n"
         "Exit codes: 0 done (the result is on standard output), 1 failed (one line on\n"
         "standard error says why), 2 command line not recognised.\n"
         "\n"
         "More in README.md, which comes with the tool: at the top of the Windows zip,\n"
         "in share/doc/zorit_import/ of the Linux package.\n";
}

std::string version_text() {
  const executable_identity& accepted = accepted_executable();
  // ZORIT_VERSION and ZORIT_PLATFORM_NAME must be string literals, since they join the literals
  // beside them at compile time. The std::string around the first piece makes each following + a
  // string concatenation; two bare literals cannot be added.
  return std::string("zorit_import " ZORIT_VERSION "\n") +
         "Accepted default.xex: " + std::to_string(accepted.size) + " bytes, SHA-256 " +
         std::string(accepted.digest) + "\n" +
         "Accepted disc file lists: " + std::to_string(accepted_disc_file_lists().size()) + "\n" +
         "Demo-only build: " + (ZORIT_DEMO_ONLY ? "yes (accepts only the demo disc)" : "no") +
         "\n" + "Platform: " ZORIT_PLATFORM_NAME "\n";
}

}  // namespace zorit::cli
