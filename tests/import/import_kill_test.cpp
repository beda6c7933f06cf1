// The import as a process killed right after each of its calls that can change the file system,
// one call after another (ptrace, see syscall_killer_posix.h): in an import, in the next one's
// removal of the unfinished folder a killed import left, and in the clean-up after an interrupt.
// After every kill the next import to the same destination completes, or finds the destination
// already complete, and the destination's folder then holds exactly the disc's tree, with nothing
// beside it; a stranger's files in a stale folder survive every kill of its removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/messages.h"
#include "import/destination.h"
#include "import/messages.h"
#include "platform/paths.h"
#include "support/disc/demo_disc_fixture.h"
#include "support/host/captured_run.h"
#include "support/host/files.h"
#include "support/host/syscall_killer_posix.h"
#include "support/host/tree_snapshot.h"

namespace zorit {
namespace {

// A bound on the kills of one test, far above the calls an import of the demo disc makes: a run
// that never ends its counting fails instead of looping.
constexpr std::size_t most_kills = 2000;

std::string line(const char* text) {
  return std::string(text) + '\n';
}

using tree = std::map<std::string, std::string>;

// An entry of a snapshot as a failure shows it: a file by its size, not its bytes.
std::string kind_of(const std::string& entry) {
  return entry.starts_with("file:") ? "a file of " + std::to_string(entry.size() - 5) + " bytes"
                                    : entry;
}

// How `actual` differs from `expected`, one entry a line; empty when they are the same.
std::string difference(const tree& actual, const tree& expected) {
  std::string text;
  for (const auto& [path, entry] : expected) {
    const auto found = actual.find(path);
    if (found == actual.end()) {
      text += "missing: " + path + "\n";
    } else if (found->second != entry) {
      text += "different: " + path + ", " + kind_of(found->second) + " instead of " +
              kind_of(entry) + "\n";
    }
  }
  for (const auto& [path, entry] : actual) {
    if (!expected.contains(path)) {
      text += "beside it: " + path + ", " + kind_of(entry) + "\n";
    }
  }
  return text;
}

class import_kill_test : public test::demo_disc_fixture {
 protected:
  // The tool as a traced process, stopped at `stop_at` (see stopping_import.cpp) when given.
  test::traced_run run_tool(const test::kill_plan& plan, const char* stop_at = nullptr) const {
    std::vector<std::pair<std::string, std::string>> environment;
    if (stop_at != nullptr) {
      environment.emplace_back("ZORIT_STOP_AT", stop_at);
    }
    return test::run_traced(ZORIT_STOPPING_IMPORT, {"import", image.string(), destination.string()},
                            environment, plan);
  }

  void SetUp() override {
    demo_disc_fixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    const std::string name = destination.filename().generic_string();
    whole_tree[name] = "dir";
    for (const auto& [path, content] : test::demo_disc_files()) {
      for (std::filesystem::path folder = std::filesystem::path(path).parent_path();
           !folder.empty(); folder = folder.parent_path()) {
        whole_tree[name + "/" + folder.generic_string()] = "dir";
      }
      whole_tree[name + "/" + path] = "file:" + std::string(content.begin(), content.end());
    }
  }

  // The names in `folder`, sorted and joined by commas.
  static std::string names_in(const std::filesystem::path& folder) {
    std::set<std::string> sorted;
    if (std::filesystem::exists(folder)) {
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        sorted.insert(entry.path().filename().string());
      }
    }
    std::string names;
    for (const std::string& name : sorted) {
      names += (names.empty() ? "" : ", ") + name;
    }
    return names;
  }

  // What a kill left, by the names in the destination's folder: nothing, an unfinished folder
  // (with or without its marker), the destination, or both.
  std::string left() const {
    std::string names = names_in(parent);
    if (std::filesystem::exists(unfinished / unfinished_marker_name)) {
      names += " (marked)";
    }
    return names.empty() ? "nothing" : names;
  }

  // The destination's folder holds `expected` and nothing else, and nothing was made beside it.
  void expect_only(const tree& expected) const {
    EXPECT_EQ(difference(test::snapshot(parent), expected), "");
    EXPECT_EQ(names_in(temp.path()), image.filename().string() + ", " + parent.filename().string());
  }

  std::string marked_unfinished() const { return unfinished.filename().string() + " (marked)"; }
  std::string complete() const { return destination.filename().string(); }

  // Imports again in this process, as a player would after the kill, and requires the whole
  // tree and nothing beside it: a complete import when the killed one had not yet given the
  // folder its final name, the refusal of an existing destination once it had.
  void expect_the_next_import_repairs() const {
    const bool complete_before =
        std::filesystem::exists(std::filesystem::symlink_status(destination));
    const test::process_result again =
        test::run_captured([&](std::ostream& out, std::ostream& err) {
          return cli::run({"import", image, destination}, out, err, {});
        });
    if (complete_before) {
      EXPECT_EQ(again, (test::process_result{1, "", line(import_messages::destination_exists)}));
    } else {
      EXPECT_EQ(again, (test::process_result{0, line(cli_messages::import_complete), ""}));
    }
    expect_only(whole_tree);
  }

  struct kills {
    std::set<std::string> left;  // what the kills left, each once
    std::string unavailable;     // why no program can be traced here
  };

  // Runs `killed_run(n)` for n = 1, 2, ... until a run is not killed (its end is checked by
  // `at_the_end`); after each kill, before the next, the next import must repair what the kill
  // left.
  template <typename Run, typename End>
  kills kill_after_each_call(Run killed_run, End at_the_end) {
    kills done;
    for (std::size_t n = 1; n < most_kills; ++n) {
      const test::traced_run run = killed_run(n);
      if (!run.unavailable.empty()) {
        done.unavailable = run.unavailable;
        return done;
      }
      EXPECT_EQ(run.fault, "") << "at call " << n;
      if (!run.fault.empty() || HasFatalFailure()) {
        return done;
      }
      if (!run.killed) {
        at_the_end(run);
        return done;
      }
      SCOPED_TRACE("killed after call " + std::to_string(n) + ", " + run.last_counted +
                   ", which left " + left());
      done.left.insert(left());
      expect_the_next_import_repairs();
      test::remove_tree(parent);
    }
    ADD_FAILURE() << "still counting after " << most_kills << " calls";
    return done;
  }

  std::filesystem::path parent = temp / "new";
  std::filesystem::path destination = parent / "out";
  std::filesystem::path unfinished = unfinished_import_path(destination);
  // What the destination's folder holds after a complete import: the demo disc's whole tree
  // under the destination's name.
  tree whole_tree;
};

TEST_F(import_kill_test, an_import_killed_after_any_call_is_repaired_by_the_next) {
  const kills states = kill_after_each_call(
      [&](std::size_t n) { return run_tool({n}); },
      [&](const test::traced_run& run) {
        EXPECT_EQ(run.result, (test::process_result{0, line(cli_messages::import_complete), ""}));
        expect_only(whole_tree);
      });
  if (!states.unavailable.empty()) {
    GTEST_SKIP() << states.unavailable;
  }
  // The kills reached into the import, not only its start.
  EXPECT_TRUE(states.left.contains(marked_unfinished())) << testing::PrintToString(states.left);
  EXPECT_TRUE(states.left.contains(complete())) << testing::PrintToString(states.left);
}

// A run killed at its last step leaves a complete, marked unfinished folder; the next import,
// which removes it first, is killed after each of its calls in turn.
TEST_F(import_kill_test, a_removal_of_a_stale_unfinished_import_killed_after_any_call_is_repaired) {
  const kills states = kill_after_each_call(
      [&](std::size_t n) {
        const test::traced_run first = run_tool({0, SIGKILL}, "verified");
        EXPECT_EQ(first.fault, "");
        EXPECT_EQ(first.result.exit_code, -1);
        EXPECT_EQ(left(), marked_unfinished());
        return first.unavailable.empty() ? run_tool({n}) : first;
      },
      [&](const test::traced_run& run) {
        EXPECT_EQ(run.result, (test::process_result{0, line(cli_messages::import_complete), ""}));
        expect_only(whole_tree);
      });
  if (!states.unavailable.empty()) {
    GTEST_SKIP() << states.unavailable;
  }
  EXPECT_TRUE(states.left.contains(complete())) << testing::PrintToString(states.left);
}

// An import interrupted at its last step cancels and removes its unfinished folder; that
// clean-up is killed after each of its calls in turn.
TEST_F(import_kill_test, a_clean_up_after_an_interrupt_killed_after_any_call_is_repaired) {
  const kills states = kill_after_each_call(
      [&](std::size_t n) {
        return run_tool({n, SIGTERM}, "verified");
      },
      [&](const test::traced_run& run) {
        EXPECT_EQ(run.result,
                  (test::process_result{1, "stopped\n", line(import_messages::cancelled)}));
        expect_only({});
      });
  if (!states.unavailable.empty()) {
    GTEST_SKIP() << states.unavailable;
  }
  // The kills reached into the removal.
  EXPECT_TRUE(std::any_of(states.left.begin(), states.left.end(), [&](const std::string& state) {
    return state.starts_with(unfinished.filename().string());
  })) << testing::PrintToString(states.left);
}

// A killed run's marked folder into which a stranger put files of their own, at no disc path and
// deep in a disc folder: whichever call of the next import's removal a kill follows, their files
// stay, no import ever completes into that folder, and every later import says why it stops.
TEST_F(import_kill_test, a_strangers_files_in_a_stale_folder_survive_every_kill_of_its_removal) {
  const std::vector<std::string> theirs = {"aaa/keep.bin", "data/zzz/keep.bin"};
  const auto intact = [&] {
    for (const std::string& path : theirs) {
      EXPECT_EQ(test::read_file(unfinished / path), "theirs") << path;
    }
    EXPECT_FALSE(std::filesystem::exists(destination));
  };
  const std::string foreign_left = std::string(import_messages::foreign_entries) + ": \"" +
                                   platform::narrow_path(unfinished) + "\"";
  std::set<std::string> states;
  for (std::size_t n = 1; n < most_kills; ++n) {
    const test::traced_run first = run_tool({0, SIGKILL}, "verified");
    if (!first.unavailable.empty()) {
      GTEST_SKIP() << first.unavailable;
    }
    for (const std::string& path : theirs) {
      std::filesystem::create_directories((unfinished / path).parent_path());
      test::write_file(unfinished / path, "theirs");
    }
    const test::traced_run run = run_tool({n});
    ASSERT_EQ(run.fault, "") << "at call " << n;
    SCOPED_TRACE("killed after call " + std::to_string(n) + ", " + run.last_counted +
                 ", which left " + left());
    intact();
    if (!run.killed) {
      EXPECT_EQ(run.result, (test::process_result{1, "", line(foreign_left.c_str())}));
      break;
    }
    states.insert(left());
    // The next import, with the marker still there or already dropped, stops and says why.
    const test::process_result again =
        test::run_captured([&](std::ostream& out, std::ostream& err) {
          return cli::run({"import", image, destination}, out, err, {});
        });
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_TRUE(again.err == line(foreign_left.c_str()) ||
                again.err == line(import_messages::cannot_create_destination))
        << again.err;
    intact();
    test::remove_tree(parent);
  }
  // The kills reached into the removal: some left the folder marked, some without its marker.
  EXPECT_TRUE(states.contains(marked_unfinished())) << testing::PrintToString(states);
  EXPECT_TRUE(states.contains(unfinished.filename().string())) << testing::PrintToString(states);
}

}  // namespace
}  // namespace zorit
