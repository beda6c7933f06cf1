// Without an explicit identity each check accepts what the build was configured to accept: the
// demo disc passes in a build that accepts the demo executable, and is refused, with the
// check's own message, in a build configured for another one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "support/disc/demo_disc.h"
#include "support/disc/image_builder.h"
#include "support/host/probe.h"
#include "support/host/temp_dir.h"
#include "support/outcomes/outcome.h"
#include "verify/executable_check.h"
#include "verify/expected_executable.h"
#include "verify/messages.h"

namespace zorit {
namespace {

namespace fs = std::filesystem;

// A game folder as the folder check needs it: the demo executable and an empty data folder.
void check_demo_game_folder(const fs::path& dir) {
  const fs::path game = dir / "game";
  fs::create_directories(game / "data");
  const test::bytes executable = test::demo_executable();
  std::ofstream(game / "default.xex", std::ios::binary)
      .write(reinterpret_cast<const char*>(executable.data()),
             static_cast<std::streamsize>(executable.size()));
  verify_folder_executable(game);
}

void check_demo_disc_image(const fs::path& dir) {
  test::demo_disc_builder().build().write(dir / "disc.iso");
  const disc_image image(dir / "disc.iso");
  verify_image_executable(image, list_files(image));
}

TEST(executable_check, checks_the_build_setting_by_default) {
  struct check {
    const char* name;
    std::function<void(const fs::path&)> run;
    // The refusal in a build that accepts another executable than the demo's.
    std::string refusal;
  };
  const check checks[] = {
      {"a game folder", check_demo_game_folder,
       accepted_executable().size != test::demo_executable().size()
           ? verify_messages::executable_required
           : verify_messages::unsupported_executable},
      {"a disc image", check_demo_disc_image, verify_messages::unsupported_disc},
  };
  for (const check& c : checks) {
    SCOPED_TRACE(c.name);
    const test::temp_dir dir;
    const std::string result = test::outcome_of([&] { c.run(dir.path()); }, "passed");
    EXPECT_EQ(result, test::build_accepts_demo() ? "passed" : c.refusal);
  }
}

}  // namespace
}  // namespace zorit
