// The tool in a console window of its own (started from Explorer): a single argument that is no
// option is a path dropped on the executable, inspected, and for a disc image followed by the
// line that shows how to import it; everything else runs as on a command line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/messages.h"
#include "platform/errors.h"
#include "support/disc/demo_disc.h"
#include "support/disc/demo_disc_fixture.h"
#include "support/host/captured_run.h"

namespace zorit::cli {
namespace {

using outcome = test::process_result;

using runner = int (*)(const std::vector<std::filesystem::path>&, std::ostream&, std::ostream&);

outcome run_with(runner chosen, const std::vector<std::filesystem::path>& arguments) {
  return test::run_captured(
      [&](std::ostream& out, std::ostream& err) { return chosen(arguments, out, err); });
}

outcome in_own_window(const std::vector<std::filesystem::path>& arguments) {
  return run_with(&run_in_own_window, arguments);
}

outcome on_command_line(const std::vector<std::filesystem::path>& arguments) {
  return run_with(&run, arguments);
}

class own_window_test : public test::demo_disc_fixture {
 protected:
  void SetUp() override {
    demo_disc_fixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    test::write_demo_game(folder);
  }

  std::filesystem::path folder = temp / "game";
};

TEST_F(own_window_test, a_dropped_disc_is_inspected_then_shows_how_to_import_it) {
  const outcome inspected = on_command_line({"inspect", image});
  ASSERT_EQ(inspected.exit_code, 0) << inspected.err;
  const std::string hint = std::string(cli_messages::import_hint_start) + '"' +
                           platform::narrow_path(image) + '"' + cli_messages::import_hint_end +
                           '\n';
  EXPECT_EQ(in_own_window({image}), (outcome{0, inspected.out + hint, ""}));
}

TEST_F(own_window_test, a_dropped_folder_or_executable_is_only_inspected) {
  for (const auto& dropped : {folder, folder / "default.xex"}) {
    SCOPED_TRACE(dropped.string());
    const outcome inspected = on_command_line({"inspect", dropped});
    ASSERT_EQ(inspected.exit_code, 0) << inspected.err;
    EXPECT_EQ(in_own_window({dropped}), inspected);
  }
}

TEST_F(own_window_test, a_dropped_file_that_fails_shows_the_failure_alone) {
  std::ofstream(temp / "junk.iso") << "no disc";
  for (const auto& dropped : {temp / "missing.iso", temp / "junk.iso"}) {
    SCOPED_TRACE(dropped.string());
    const outcome failed = in_own_window({dropped});
    EXPECT_EQ(failed, on_command_line({"inspect", dropped}));
    EXPECT_EQ(failed.exit_code, 1);
  }
}

TEST_F(own_window_test, options_and_commands_run_as_on_a_command_line) {
  const std::vector<std::vector<std::filesystem::path>> cases = {
      {},
      {"--help"},
      {"-h"},
      {"--version"},
      {"inspect", image},
      {"inspect"},
      {"import"},
      {image, image},
      {"import", image, temp / "out"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.size());
    const outcome own = in_own_window(arguments);
    std::filesystem::remove_all(temp / "out");
    EXPECT_EQ(own, on_command_line(arguments));
    std::filesystem::remove_all(temp / "out");
  }
}

}  // namespace
}  // namespace zorit::cli
