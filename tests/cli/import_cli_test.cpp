// The import command as the front end runs it, in process, with its output streams captured.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/messages.h"
#include "import/messages.h"
#include "support/disc/demo_disc.h"
#include "support/disc/demo_disc_fixture.h"
#include "support/host/captured_run.h"
#include "support/host/files.h"
#include "support/host/process.h"
#include "support/host/races.h"
#include "support/host/tree_snapshot.h"
#include "support/outcomes/file_system_message.h"
#include "verify/disc_file_lists.h"

namespace zorit::cli {
namespace {

using outcome = test::process_result;

// What the command prints a message as: one line.
std::string line(const std::string& message) {
  return message + '\n';
}

class import_command_test : public test::demo_disc_fixture {
 protected:
  outcome run_import(const progress_terminal& terminal, const import_hooks& hooks = {}) const {
    return test::run_captured([&](std::ostream& out, std::ostream& err) {
      return run({"import", image, destination}, out, err, terminal, hooks);
    });
  }

  std::filesystem::path destination = temp / "out";
};

TEST_F(import_command_test, prints_only_the_result_line_when_standard_error_is_no_terminal) {
  const outcome done = run_import({});
  EXPECT_EQ(done.exit_code, 0);
  EXPECT_EQ(done.out, line(cli_messages::import_complete));
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(test::read_file(destination / "readme.txt"), "Demo disc for zorit_import.\n");

  const outcome again = run_import({});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, line(import_messages::destination_exists));
}

TEST_F(import_command_test, a_terminal_sees_a_progress_line_that_is_gone_at_the_end) {
  const outcome done = run_import({true, [] { return 60; }});
  EXPECT_EQ(done.exit_code, 0);
  EXPECT_EQ(done.out, line(cli_messages::import_complete));
  ASSERT_FALSE(done.err.empty());
  // Every draw starts at the line's start and fits the terminal; the last one is an erase.
  EXPECT_EQ(done.err.front(), '\r');
  EXPECT_EQ(done.err.back(), '\r');
  EXPECT_EQ(done.err.find('\n'), std::string::npos);
  std::istringstream draws(done.err.substr(1));
  std::string draw;
  std::vector<std::string> seen;
  while (std::getline(draws, draw, '\r')) {
    EXPECT_LE(draw.size(), 59u);
    if (!draw.empty()) {
      seen.push_back(draw);
    }
  }
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().substr(0, 4), "  0%");
  // The erase covers every character the last draw left visible (a draw pads with blanks over
  // a longer line before it).
  const std::string& last_draw = seen[seen.size() - 2];
  const std::size_t visible = last_draw.find_last_not_of(' ') + 1;
  EXPECT_EQ(seen.back().find_first_not_of(' '), std::string::npos);
  EXPECT_GE(seen.back().size(), visible);

  const outcome failed = run_import({true, [] { return 60; }});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.err, line(import_messages::destination_exists));
}

TEST_F(import_command_test, an_interrupt_cancels_the_import_and_removes_the_destination) {
  bool delivered = false;
  bool asked = false;
  // The first redraw is the first progress call; the user presses Ctrl+C right then.
  const outcome cancelled = run_import({true, [&] {
                                          if (!asked) {
                                            asked = true;
                                            delivered = test::interrupt_self();
                                          }
                                          return 80;
                                        }});
  if (!delivered) {
    GTEST_SKIP() << "this system cannot deliver an interrupt to the test synchronously";
  }
  EXPECT_EQ(cancelled.exit_code, 1);
  EXPECT_EQ(cancelled.out, "");
  const std::size_t last = cancelled.err.rfind('\r');
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(cancelled.err.substr(last + 1), line(import_messages::cancelled));
  EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(import_command_test, an_interrupt_before_the_destination_is_created_creates_nothing) {
  // Two missing parents: neither may appear.
  destination = temp / "p" / "q" / "out";
  const auto before = test::snapshot(temp.path());
  bool asked = false;
  bool delivered = false;
  bool parent_seen = true;
  import_hooks hooks;
  // The disc is verified; the user presses Ctrl+C at the last moment before the tool creates
  // anything, and the command's own check right after this sees it.
  hooks.cancelled = [&] {
    asked = true;
    parent_seen = std::filesystem::exists(temp / "p");
    delivered = test::interrupt_self();
    return false;
  };
  const outcome cancelled = run_import({true, [] { return 80; }}, hooks);
  ASSERT_TRUE(asked);
  if (!delivered) {
    GTEST_SKIP() << "this system cannot deliver an interrupt to the test synchronously";
  }
  EXPECT_FALSE(parent_seen);
  EXPECT_EQ(cancelled.exit_code, 1);
  EXPECT_EQ(cancelled.out, "");
  // No progress line was drawn: the copy never started.
  EXPECT_EQ(cancelled.err, line(import_messages::cancelled));
  EXPECT_EQ(test::snapshot(temp.path()), before);
}

// A stream standing in for standard output that takes nothing, as a full disk or a closed pipe
// would: the import is done, but its result was not seen, so the command fails.
TEST_F(import_command_test, a_result_line_that_cannot_be_written_fails_the_command) {
  struct refusing_buffer : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
  } buffer;
  std::ostream out(&buffer);
  std::ostringstream err;
  EXPECT_EQ(run({"import", image, destination}, out, err, {}), 1);
  const std::string printed = err.str();
  ASSERT_TRUE(printed.ends_with('\n')) << printed;
  test::expect_file_system_message(printed.substr(0, printed.size() - 1),
                                   cli_messages::write_operation, {},
                                   cli_messages::standard_output_name);
  // The files are in place all the same.
  EXPECT_EQ(test::read_file(destination / "readme.txt"), "Demo disc for zorit_import.\n");
}

// With the build's lists, the folder's inspect reads the whole game: a terminal sees the
// import's progress line, erased before the result; without a terminal only the result line.
TEST_F(import_command_test, inspect_of_a_game_folder_shows_progress_on_a_terminal_only) {
  if (accepted_disc_file_lists().empty()) {
    GTEST_SKIP() << "this build carries no disc file lists: the folder's inspect reads only "
                    "default.xex";
  }
  test::write_demo_game(destination);
  const auto inspect = [&](const progress_terminal& terminal) {
    return test::run_captured([&](std::ostream& out, std::ostream& err) {
      return run({"inspect", destination}, out, err, terminal, {});
    });
  };
  const outcome quiet = inspect({});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.out, line(cli_messages::executable_verified));
  EXPECT_EQ(quiet.err, "");

  const outcome shown = inspect({true, [] { return 60; }});
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.out, line(cli_messages::executable_verified));
  ASSERT_FALSE(shown.err.empty());
  EXPECT_EQ(shown.err.substr(0, 5), "\r  0%");
  EXPECT_EQ(shown.err.back(), '\r');
  EXPECT_EQ(shown.err.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace zorit::cli
