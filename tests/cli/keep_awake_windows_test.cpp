// The system is kept awake while an import or a game folder's check runs, and let go as the
// command ends, however it ended. Wine never sleeps, so the request and its release are seen
// through the fault seam, right before each reaches the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "import/import_disc.h"
#include "platform/fault_seam.h"
#include "support/disc/demo_disc.h"
#include "support/disc/demo_disc_fixture.h"
#include "support/host/captured_run.h"
#include "support/seams/scripted_seam.h"

namespace zorit::cli {
namespace {

using platform::seam_call;

class keep_awake_windows : public test::demo_disc_fixture {};

TEST_F(keep_awake_windows, the_system_stays_awake_while_a_long_command_runs_and_is_let_go_after) {
  test::write_demo_game(temp / "game");
  std::filesystem::create_directory(temp / "taken");
  const struct {
    const char* what;
    std::vector<std::filesystem::path> arguments;
    int exit_code;
    bool kept_awake;  // the request made while the command ran, and released by its end
    bool cancel_after_copy;
  } cases[] = {
      {"a complete import", {"import", image, temp / "out"}, 0, true, false},
      {"an import cancelled once copied", {"import", image, temp / "out3"}, 1, true, true},
      {"an import to a destination that exists", {"import", image, temp / "taken"}, 1, true, false},
      {"an import of a missing image",
       {"import", temp / "missing.iso", temp / "out2"},
       1,
       true,
       false},
      {"the check of a game folder", {"inspect", temp / "game"}, 0, true, false},
      {"the check of a disc image, which reads little", {"inspect", image}, 0, false, false},
      {"the version", {"--version"}, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::scripted_seam seam;
    const auto awake_now = [&seam] {
      const auto asked = [&seam](seam_call call) {
        return std::ranges::count_if(seam.asked,
                                     [call](const auto& entry) { return entry.first == call; });
      };
      return asked(seam_call::keep_awake) - asked(seam_call::let_sleep);
    };
    // Asked at every redraw of the progress line: the copy and the check are under way.
    std::vector<std::ptrdiff_t> awake_while_drawn;
    const progress_terminal terminal{true, [&] {
                                       awake_while_drawn.push_back(awake_now());
                                       return 80;
                                     }};
    const test::process_result result =
        test::run_captured([&](std::ostream& out, std::ostream& err) {
          import_hooks hooks;
          int asked = 0;
          // Asked before the copy and after it.
          hooks.cancelled = [&] { return c.cancel_after_copy && ++asked == 2; };
          return run(c.arguments, out, err, terminal, hooks);
        });
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    const std::vector<seam_call> expected =
        c.kept_awake ? std::vector{seam_call::keep_awake, seam_call::let_sleep}
                     : std::vector<seam_call>{};
    std::vector<seam_call> requests;
    for (const auto& [call, path] : seam.asked) {
      if (call == seam_call::keep_awake || call == seam_call::let_sleep) {
        requests.push_back(call);
      }
    }
    EXPECT_EQ(requests, expected);
    if (c.kept_awake && (c.exit_code == 0 || c.cancel_after_copy)) {
      ASSERT_FALSE(awake_while_drawn.empty());
    }
    EXPECT_TRUE(
        std::ranges::all_of(awake_while_drawn, [](std::ptrdiff_t awake) { return awake == 1; }));
  }
}

}  // namespace
}  // namespace zorit::cli
