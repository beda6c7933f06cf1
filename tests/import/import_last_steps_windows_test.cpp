// The import's last steps as real Windows answers them where wine does not, through the fault
// seam: the rename of the finished folder refused while another program holds a file inside (or
// the folder itself), waited out up to the hold policy's minute on the seam's clock; and the
// folder flushes after the rename, refused by a share or failing.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "cli/messages.h"
#include "import/import_fixture.h"
#include "import/messages.h"
#include "platform/console.h"
#include "platform/console_windows.h"
#include "platform/errors.h"
#include "platform/fault_seam.h"
#include "support/host/captured_run.h"
#include "support/seams/scripted_seam.h"

namespace zorit {
namespace {

using platform::seam_call;
using std::chrono::milliseconds;

std::error_code windows_error(DWORD code) {
  return platform::system_error_code(static_cast<int>(code));
}

class import_last_steps_windows : public test::import_fixture {
 protected:
  static bool gone(const std::filesystem::path& path) {
    return !std::filesystem::exists(std::filesystem::symlink_status(path));
  }

  // The import completed: the destination holds the disc, nothing is left beside it.
  void expect_complete() const {
    EXPECT_TRUE(std::filesystem::is_regular_file(destination / "default.xex"));
    EXPECT_TRUE(std::filesystem::is_directory(destination / "data"));
    EXPECT_TRUE(gone(unfinished));
  }
};

TEST_F(import_last_steps_windows, a_held_folder_is_waited_for_a_minute_then_nothing_is_left) {
  const struct {
    const char* name;
    seam_call call;
    DWORD code;
    milliseconds hold;
    bool completes;
  } cases[] = {
      {"a file inside open for 0.5 s", seam_call::rename, ERROR_ACCESS_DENIED, milliseconds(500),
       true},
      {"a file inside open for 5 s", seam_call::rename, ERROR_ACCESS_DENIED, milliseconds(5000),
       true},
      {"a file inside open for 70 s", seam_call::rename, ERROR_ACCESS_DENIED, milliseconds(70000),
       false},
      {"a file inside held unshared for 0.5 s", seam_call::rename, ERROR_SHARING_VIOLATION,
       milliseconds(500), true},
      {"a file inside held unshared for 5 s", seam_call::rename, ERROR_SHARING_VIOLATION,
       milliseconds(5000), true},
      {"a file inside held unshared for 70 s", seam_call::rename, ERROR_SHARING_VIOLATION,
       milliseconds(70000), false},
      {"the folder held for 5 s", seam_call::open_for_rename, ERROR_SHARING_VIOLATION,
       milliseconds(5000), true},
      {"the folder held for 70 s", seam_call::open_for_rename, ERROR_SHARING_VIOLATION,
       milliseconds(70000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::scripted_seam script({{c.call, windows_error(c.code), c.hold}});
    int waiting_calls = 0;
    import_hooks hooks;
    hooks.waiting_for_holder = [&] { ++waiting_calls; };
    const std::string failure = import_failure(destination, {}, hooks);
    EXPECT_EQ(waiting_calls, 1);
    if (c.completes) {
      EXPECT_EQ(failure, "");
      expect_complete();
      EXPECT_GE(script.elapsed(), c.hold);
    } else {
      EXPECT_EQ(failure, import_messages::held_by_another_program);
      EXPECT_TRUE(gone(destination));
      EXPECT_TRUE(gone(unfinished));
    }
    test::remove_tree(destination);
  }
}

// Another program (a virus scanner, the indexer, a sync client) holds the run marker without
// sharing deletion, as Windows lets it and wine shows only through the seam: when the import
// removes it after the rename, and when the next import examines a stale one. Each waits under
// the hold policy. A marker held past it fails the import, whose folder goes back to the
// unfinished name with the marker and nothing else: the destination's name never holds an emptied
// folder, and the next import, once the holder let go, repairs it and completes.
TEST_F(import_last_steps_windows,
       a_held_marker_is_waited_for_and_never_leaves_an_emptied_destination) {
  const std::string whole_marker = "zorit_import unfinished import of \"out\"\n";
  const struct {
    const char* name;
    bool stale;                        // a stale folder's marker rather than the run's own
    std::optional<milliseconds> hold;  // nothing: for good
    const char* failure;
    bool marker_left;
  } cases[] = {
      {"the run's marker held for 5 s", false, milliseconds(5000), "", false},
      {"the run's marker held for 70 s", false, milliseconds(70000),
       import_messages::held_by_another_program, false},
      {"the run's marker held for good", false, std::nullopt,
       import_messages::held_by_another_program, true},
      {"a stale marker held for 5 s", true, milliseconds(5000), "", false},
      {"a stale marker held for good", true, std::nullopt,
       import_messages::cannot_create_destination, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stale) {
      std::filesystem::create_directories(unfinished / "data");
      test::write_file(unfinished / unfinished_marker_name, whole_marker);
      test::write_file(unfinished / "data/level1.pak", "part");
    }
    std::string failure;
    {
      test::scripted_seam script(
          {{seam_call::open_marker, windows_error(ERROR_SHARING_VIOLATION), c.hold}});
      failure = import_failure(destination);
    }
    EXPECT_EQ(failure, c.failure);
    if (failure.empty()) {
      expect_complete();
    } else {
      EXPECT_TRUE(gone(destination));
      EXPECT_EQ(std::filesystem::exists(unfinished / unfinished_marker_name), c.marker_left);
      if (!c.stale && c.marker_left) {
        EXPECT_EQ(entries_of(unfinished), std::vector<std::string>{unfinished_marker_name});
      }
      // Once the holder let go, the next import repairs what is left and completes.
      EXPECT_EQ(import_failure(destination), "");
      expect_complete();
    }
    test::remove_tree(destination);
  }
}

// On a terminal the progress line says what the import waits for, and is erased before the
// result.
TEST_F(import_last_steps_windows, the_progress_line_says_that_the_import_waits) {
  if (!test::build_accepts_demo()) {
    GTEST_SKIP() << "this build accepts another executable than the demo disc's";
  }
  test::scripted_seam script(
      {{seam_call::rename, windows_error(ERROR_SHARING_VIOLATION), milliseconds(5000)}});
  const test::process_result done = test::run_captured([&](std::ostream& out, std::ostream& err) {
    return cli::run({"import", image, destination}, out, err, {true, [] { return 120; }});
  });
  EXPECT_EQ(done.exit_code, 0);
  EXPECT_EQ(done.out, std::string(cli_messages::import_complete) + '\n');
  std::string shown(1, '\r');
  shown += cli_messages::waiting_for_holder;
  const std::size_t at = done.err.rfind(shown);
  ASSERT_NE(at, std::string::npos) << done.err;
  // After it, only the erase.
  const std::string after = done.err.substr(at + shown.size());
  EXPECT_EQ(after.find_first_not_of(" \r"), std::string::npos);
  EXPECT_EQ(done.err.back(), '\r');
  expect_complete();
}

// The copy reaches stable storage before the rename, and the rename before the import is
// complete: the volume is flushed (through the held marker) before the folder is readied for its
// rename, the new folder and the one holding it after the rename, and the new folder once more
// after its marker is removed, all before the result line.
TEST_F(import_last_steps_windows, the_folders_are_flushed_after_the_rename_before_the_result) {
  if (!test::build_accepts_demo()) {
    GTEST_SKIP() << "this build accepts another executable than the demo disc's";
  }
  test::scripted_seam script;
  // The last steps' calls; the examinations of the path and the request to stay awake ask the
  // seam too.
  const auto last_step = [](const auto& asked) {
    return asked.first == seam_call::flush_volume || asked.first == seam_call::open_for_rename ||
           asked.first == seam_call::rename || asked.first == seam_call::flush_folder;
  };
  std::optional<std::size_t> asked_when_returned;
  import_hooks hooks;
  hooks.reached = [&](import_step step) {
    if (step == import_step::returned) {
      asked_when_returned =
          static_cast<std::size_t>(std::ranges::count_if(script.asked, last_step));
    }
  };
  const test::process_result done = test::run_captured([&](std::ostream& out, std::ostream& err) {
    return cli::run({"import", image, destination}, out, err, {}, hooks);
  });
  EXPECT_EQ(done.out, std::string(cli_messages::import_complete) + '\n');
  // Each call and the name of the entry it was asked for.
  const auto step = [](seam_call call, const std::filesystem::path& path) {
    return std::to_string(static_cast<int>(call)) + " " + path.filename().string();
  };
  const std::vector<std::string> expected = {
      step(seam_call::flush_volume, {}),          step(seam_call::open_for_rename, unfinished),
      step(seam_call::rename, unfinished),        step(seam_call::flush_folder, destination),
      step(seam_call::flush_folder, temp.path()), step(seam_call::flush_folder, destination),
  };
  std::vector<std::string> asked;
  for (const auto& entry : script.asked) {
    if (last_step(entry)) {
      asked.push_back(step(entry.first, entry.second));
    }
  }
  EXPECT_EQ(asked, expected);
  ASSERT_TRUE(asked_when_returned.has_value());
  EXPECT_EQ(*asked_when_returned, expected.size());
  expect_complete();
}

TEST_F(import_last_steps_windows, a_share_that_cannot_flush_a_folder_does_not_fail_the_import) {
  const struct {
    const char* name;
    DWORD answer;
    bool completes;
  } cases[] = {
      {"a share refusing (invalid function)", ERROR_INVALID_FUNCTION, true},
      {"a volume without folder flushes", ERROR_NOT_SUPPORTED, true},
      {"a device failure", ERROR_IO_DEVICE, false},
      {"a write fault", ERROR_WRITE_FAULT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::scripted_seam script({{seam_call::flush_folder, windows_error(c.answer), std::nullopt}});
    const std::string failure = import_failure(destination);
    if (c.completes) {
      EXPECT_EQ(failure, "");
      expect_complete();
    } else {
      EXPECT_EQ(failure, import_messages::cannot_finish_file);
      EXPECT_TRUE(gone(destination));
      EXPECT_TRUE(gone(unfinished));
    }
    test::remove_tree(destination);
  }
}

// The console window closed (or the user logging off, or the system shutting down) during the
// copy: the handler, run as the system runs it, marks the interrupt and holds the process until
// the import has removed what it made and written its last line, and the guard is gone, as the
// entry point lets it go (the system ends the process once the handler returns). The seam's
// clock stands still, so only the guard's end lets the handler return.
TEST_F(import_last_steps_windows, a_closed_console_cancels_the_import_and_waits_for_its_clean_up) {
  if (!test::build_accepts_demo()) {
    GTEST_SKIP() << "this build accepts another executable than the demo disc's";
  }
  for (const DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    SCOPED_TRACE(event);
    test::scripted_seam clock;
    std::optional<platform::interrupt_guard> guard(std::in_place);
    std::optional<std::thread> handler;
    std::atomic<bool> handled{false};
    std::atomic<bool> guard_gone_when_returned{false};
    import_hooks hooks;
    hooks.file_started = [&](const std::filesystem::path& disc_path) {
      if (disc_path.generic_string() == "data/level1.pak" && !handler) {
        handler.emplace([&] {
          handled = platform::console_control(event);
          guard_gone_when_returned = !platform::interrupt_guard::installed();
        });
        while (!platform::interrupt_guard::requested()) {
          std::this_thread::yield();
        }
      }
    };
    const test::process_result done = test::run_captured([&](std::ostream& out, std::ostream& err) {
      return cli::run({"import", image, destination}, out, err, {}, hooks);
    });
    EXPECT_EQ(done.exit_code, 1);
    EXPECT_EQ(done.err, std::string(import_messages::cancelled) + '\n');
    EXPECT_TRUE(gone(destination));
    EXPECT_TRUE(gone(unfinished));
    guard.reset();  // the last line is written
    ASSERT_TRUE(handler.has_value());
    handler->join();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(guard_gone_when_returned);
  }
}

}  // namespace
}  // namespace zorit
