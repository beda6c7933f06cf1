// The tool in a console window of its own (started from Explorer). A double click without a drop
// says what to drop, then shows the help. A single argument that is no option is a path dropped
// on the executable: it is inspected, and a disc that passes is offered for import, into the
// default folder on Enter or into the folder the player types (played through the console's
// seam), once more after a refusal, and not at all after Ctrl+C or without a line. Everything
// else runs as on a command line.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/about.h"
#include "cli/cli.h"
#include "cli/messages.h"
#include "import/messages.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "support/disc/demo_disc.h"
#include "support/disc/demo_disc_fixture.h"
#include "support/disc/god_writer.h"
#include "support/host/captured_run.h"
#include "support/host/tree_snapshot.h"
#include "support/seams/typed_console.h"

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

// What the window shows on standard output from the question on: the offer of `offered`.
std::string question(const std::filesystem::path& offered) {
  return std::string(cli_messages::import_into) + platform::narrow_path(offered) + '\n' +
         cli_messages::offer_import + '\n';
}

// The question after a refusal.
std::string question_again() {
  return std::string(cli_messages::offer_again) + '\n';
}

// The end of an import into `folder`.
std::string imported_into(const std::filesystem::path& folder) {
  return std::string(cli_messages::import_complete) + '\n' + cli_messages::files_are_in +
         platform::narrow_path(folder.lexically_normal()) + '\n';
}

using test::typed_console;

TEST_F(own_window_test, a_dropped_disc_is_inspected_then_imported_where_the_answer_says) {
  const outcome inspected = on_command_line({"inspect", image});
  ASSERT_EQ(inspected.exit_code, 0) << inspected.err;
  const std::filesystem::path offered = temp / "disc";
  struct answer_case {
    const char* name;
    typed_console::answer answer;
    std::filesystem::path imported_into;
  };
  const std::vector<answer_case> cases = {
      {"Enter takes the offered folder", typed_console::enter(), offered},
      {"a name goes beside the offered folder", typed_console::line("Zorit"), temp / "Zorit"},
      {"a relative path starts there too", typed_console::line("games/Zorit"),
       temp / "games" / "Zorit"},
      {"a whole path, as Copy as path quotes it, between spaces",
       typed_console::line("  \"" + (temp / "elsewhere" / "Zorit").string() + "\" "),
       temp / "elsewhere" / "Zorit"},
      {"blanks alone take the offered folder", typed_console::line("  "), offered},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(offered);
    typed_console console({c.answer});
    EXPECT_EQ(in_own_window({image}),
              (outcome{0, inspected.out + question(offered) + imported_into(c.imported_into), ""}));
    EXPECT_EQ(console.asked, 1U);
    EXPECT_EQ(on_command_line({"inspect", c.imported_into}).exit_code, 0);
  }
}

TEST_F(own_window_test, a_dropped_container_is_offered_beside_its_title_folder_under_its_title) {
  const std::filesystem::path content = temp / "Content";
  const std::filesystem::path header = content / "4D5307E6" / "00007000" / "0123ABCD";
  std::filesystem::create_directories(header.parent_path());
  test::write_god_container(test::demo_disc_builder().build(), header);
  test::write_god_title(header, u"Zorit: Gold");
  const outcome inspected = on_command_line({"inspect", header});
  ASSERT_EQ(inspected.exit_code, 0) << inspected.err;
  const std::filesystem::path offered = content / "Zorit Gold";
  typed_console console({typed_console::enter()});
  EXPECT_EQ(in_own_window({header}),
            (outcome{0, inspected.out + question(offered) + imported_into(offered), ""}));
  EXPECT_EQ(on_command_line({"inspect", offered}).exit_code, 0);
}

TEST_F(own_window_test, a_refusal_keeps_its_sentence_and_the_question_comes_back_once) {
  const outcome inspected = on_command_line({"inspect", image});
  ASSERT_EQ(inspected.exit_code, 0) << inspected.err;
  const std::filesystem::path offered = temp / "disc";
  std::filesystem::create_directory(offered);
  const std::string refusal = std::string(import_messages::destination_exists) + '\n';
  {
    SCOPED_TRACE("another folder at the second question");
    typed_console console({typed_console::enter(), typed_console::line("Zorit")});
    EXPECT_EQ(in_own_window({image}), (outcome{0,
                                               inspected.out + question(offered) +
                                                   question_again() + imported_into(temp / "Zorit"),
                                               refusal}));
    EXPECT_EQ(console.asked, 2U);
    EXPECT_TRUE(std::filesystem::is_empty(offered));
  }
  {
    SCOPED_TRACE("a second refusal ends it");
    const std::map<std::string, std::string> before = test::snapshot(temp.path());
    typed_console console({typed_console::enter(), typed_console::enter()});
    EXPECT_EQ(
        in_own_window({image}),
        (outcome{1, inspected.out + question(offered) + question_again(), refusal + refusal}));
    EXPECT_EQ(console.asked, 2U);
    EXPECT_EQ(test::snapshot(temp.path()), before);
  }
}

TEST_F(own_window_test, ctrl_c_or_no_line_at_the_question_creates_nothing) {
  const outcome inspected = on_command_line({"inspect", image});
  ASSERT_EQ(inspected.exit_code, 0) << inspected.err;
  const std::map<std::string, std::string> before = test::snapshot(temp.path());
  struct stop_case {
    const char* name;
    std::vector<typed_console::answer> script;
  };
  const std::vector<stop_case> cases = {
      {"Ctrl+C", {typed_console::ctrl_c()}},
      {"Ctrl+C as a line is ended", {[] {
         platform::mark_interrupt_request();
         return std::optional<std::filesystem::path>("Zorit");
       }}},
      {"no line (no console to read)", {}},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    typed_console console(c.script);
    EXPECT_EQ(in_own_window({image}), (outcome{1, inspected.out + question(temp / "disc") + '\n',
                                               std::string(import_messages::cancelled) + '\n'}));
    EXPECT_EQ(console.asked, 1U);
    EXPECT_EQ(test::snapshot(temp.path()), before);
  }
}

TEST_F(own_window_test, a_dropped_folder_or_executable_is_only_inspected) {
  for (const auto& dropped : {folder, folder / "default.xex"}) {
    SCOPED_TRACE(dropped.string());
    const outcome inspected = on_command_line({"inspect", dropped});
    ASSERT_EQ(inspected.exit_code, 0) << inspected.err;
    typed_console console({});
    EXPECT_EQ(in_own_window({dropped}), inspected);
    EXPECT_EQ(console.asked, 0U);
  }
}

TEST_F(own_window_test, a_dropped_file_that_fails_shows_the_failure_alone) {
  std::ofstream(temp / "junk.iso") << "no disc";
  for (const auto& dropped : {temp / "missing.iso", temp / "junk.iso"}) {
    SCOPED_TRACE(dropped.string());
    typed_console console({});
    const outcome failed = in_own_window({dropped});
    EXPECT_EQ(failed, on_command_line({"inspect", dropped}));
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(console.asked, 0U);
  }
}

TEST(own_window, a_double_click_without_a_drop_says_what_to_drop_then_shows_the_help) {
  EXPECT_EQ(in_own_window({}),
            (outcome{0, std::string(cli_messages::nothing_dropped) + '\n' + help_text(), ""}));
}

TEST_F(own_window_test, options_and_commands_run_as_on_a_command_line) {
  const std::vector<std::vector<std::filesystem::path>> cases = {
      {"--help"},  {"-h"},     {"--version"},  {"inspect", image},
      {"inspect"}, {"import"}, {image, image}, {"import", image, temp / "out"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.size());
    typed_console console({});
    const outcome own = in_own_window(arguments);
    std::filesystem::remove_all(temp / "out");
    EXPECT_EQ(own, on_command_line(arguments));
    std::filesystem::remove_all(temp / "out");
    EXPECT_EQ(console.asked, 0U);
  }
}

}  // namespace
}  // namespace zorit::cli
