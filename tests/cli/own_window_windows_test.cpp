// Closing the console window while the tool asks where to import a dropped disc: Windows sends the
// close event to the console's handler on a thread of its own and ends the process as soon as the
// handler returns. The question ends without a line, the tool says the import is cancelled and
// creates nothing, and the handler returns only once the tool is done. Wine sends no close event,
// so the handler is called as Windows would call it, from the player's place at the console.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "cli/cli.h"
#include "cli/messages.h"
#include "import/messages.h"
#include "platform/console.h"
#include "platform/console_windows.h"
#include "platform/errors.h"
#include "support/disc/demo_disc_fixture.h"
#include "support/host/captured_run.h"
#include "support/host/tree_snapshot.h"
#include "support/seams/typed_console.h"

namespace zorit::cli {
namespace {

// The player at the console, on a clock that stands still, so that only the end of the tool's
// work, never the time Windows gives, lets the handler return.
class closing_console : public test::typed_console {
 public:
  using typed_console::typed_console;
  clock::time_point now() override { return {}; }
};

using closing_window_test = test::demo_disc_fixture;

TEST_F(closing_window_test, closing_the_window_at_the_question_creates_nothing) {
  const std::map<std::string, std::string> before = test::snapshot(temp.path());
  std::optional<std::thread> handler;
  std::atomic<bool> tool_done_when_returned{false};
  closing_console console({[&] {
    handler.emplace([&] {
      EXPECT_TRUE(platform::console_control(CTRL_CLOSE_EVENT));
      tool_done_when_returned = !platform::interrupt_guard::installed();
    });
    // The console's read fails once the event has come.
    while (!platform::interrupt_guard::requested()) {
      std::this_thread::yield();
    }
    return std::optional<std::filesystem::path>();
  }});
  const test::process_result result = test::run_captured(
      [&](std::ostream& out, std::ostream& err) { return run_in_own_window({image}, out, err); });
  ASSERT_TRUE(handler.has_value());
  handler->join();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, std::string(import_messages::cancelled) + '\n');
  EXPECT_TRUE(result.out.ends_with(std::string(cli_messages::offer_import) + "\n\n")) << result.out;
  EXPECT_TRUE(tool_done_when_returned);
  EXPECT_EQ(console.asked, 1U);
  EXPECT_EQ(test::snapshot(temp.path()), before);
}

}  // namespace
}  // namespace zorit::cli
