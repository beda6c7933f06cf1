/*
 * Runs the folder form of the executable check against real folders in a temporary directory and
 * compares each outcome, as text, with a message or with "passed". A fixture builds the game
 * folder, helpers spoil its executable or its data entry in one chosen way, and the outcome
 * functions turn the check's result into a string. Several tests run the same folder twice, once
 * by path and once through an open folder handle, because links count differently in the two.
 * Table-driven tests share one game folder, so each round removes it before building the next.
 * Guard objects undo changes to the working directory and to permissions, and they must go out of
 * scope before that removal.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/folder_tree.h"
#include "support/disc/demo_disc.h"
#include "support/host/files.h"
#include "support/host/links.h"
#include "support/host/probe.h"
#include "support/host/temp_dir.h"
#include "support/outcomes/file_system_message.h"
#include "support/outcomes/outcome.h"
#include "verify/executable_check.h"
#include "verify/messages.h"

namespace zorit {
namespace {

namespace fs = std::filesystem;
using test::bytes;

// The tables store these as plain pointers; the comparisons still go by content, because the
// outcome beside them is a std::string.
constexpr const char* required = verify_messages::executable_required;
constexpr const char* unsupported = verify_messages::unsupported_executable;
constexpr const char* no_data = verify_messages::data_folder_missing;

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper: the
// calling test runs on, already marked as failed.
void write_file(const fs::path& path, const bytes& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()),
            static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << path;
}

bytes accepted() {
  return test::demo_executable();
}

// Flips the top bit of one byte, so 0x12 would become 0x92. The length stays the same, so the size
// cannot give the file away and only its content can. `at` must be below the executable's size.
bytes changed_at(std::size_t at) {
  bytes content = test::demo_executable();
  content[at] ^= 0x80;
  return content;
}

// A smaller size cuts the tail off and a larger one appends 0x5A bytes, so the part that remains
// still equals the accepted executable.
bytes resized(std::size_t size) {
  bytes content = test::demo_executable();
  content.resize(size, 0x5A);
  return content;
}

// The check's outcome: "passed", or the failure's message.
std::string outcome(const fs::path& folder) {
  return test::outcome_of(
      [&] { verify_folder_executable(folder, test::demo_executable_identity()); }, "passed");
}

// The same check of the folder held open, as the import runs it on the folder it made; why the
// folder could not be opened when it could not.
std::string held_outcome(const fs::path& folder) {
  std::error_code error;
  const platform::folder_handle held =
      platform::open_folder_path(fs::absolute(folder), false, error);
  // Returned as an outcome instead of asserted, so the caller's comparison fails and prints the
  // reason beside the variant's name.
  if (error) {
    return "folder not opened: " + error.message();
  }
  return test::outcome_of([&] { verify_folder_executable(held, test::demo_executable_identity()); },
                          "passed");
}

std::string status_error(const std::string& system_text, const fs::path& path) {
  return test::file_system_message(verify_messages::status_operation, system_text, path);
}

// The status error for a link loop at `path`: whole where the system's text is known (POSIX),
// else its operation and path.
void expect_status_error(const std::string& message, const fs::path& path) {
  test::expect_file_system_message(message, verify_messages::status_operation,
                                   test::known_system_text(test::system_text::link_loop), path);
}

// Changes the working directory for one scope.
class working_directory {
 public:
  // The old directory is stored by the initializer, before the body changes it; the other way
  // round there would be nothing to go back to.
  explicit working_directory(const fs::path& path) : previous_(fs::current_path()) {
    fs::current_path(path);
  }
  // Runs before the fixture's temporary folder is removed, since a guard local to a test ends
  // before the fixture does. Some systems refuse to delete a folder that is the working directory.
  ~working_directory() { fs::current_path(previous_); }
  // A copy would change the directory back a second time, at a moment nobody chose.
  working_directory(const working_directory&) = delete;
  working_directory& operator=(const working_directory&) = delete;

 private:
  fs::path previous_;
};

// Gives a path its permissions back at the end of a scope, so the temporary folder can go.
class restore_permissions {
 public:
  restore_permissions(fs::path path, fs::perms perms) : path_(std::move(path)) {
    // Uses the member, because the parameter of nearly the same name has already been moved from.
    fs::permissions(path_, perms);
  }
  ~restore_permissions() {
    std::error_code ignored;
    // Sets full owner access and not the earlier permissions, which is enough to delete the entry.
    // The error_code overload reports failure without throwing, as a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, ignored);
  }
  restore_permissions(const restore_permissions&) = delete;
  restore_permissions& operator=(const restore_permissions&) = delete;

 private:
  fs::path path_;
};

// GoogleTest builds a new fixture for each test, so tests never see each other's folders. The game
// folder does not exist until a test makes it, which lets one variant check a missing folder.
class folder_executable : public ::testing::Test {
 public:
  const fs::path& game() const { return game_; }
  const test::temp_dir& dir() const { return dir_; }

  // A game folder: `executable` (when given) under `executable_name`, and an empty folder
  // named `data_name` (when given).
  void make_game(const bytes& executable = accepted(),
                 const std::string& executable_name = "default.xex",
                 const std::string& data_name = "data") {
    // Accepts a folder that already exists and leaves its other entries in place, so a test that
    // wants a fresh state removes the folder first.
    fs::create_directories(game_);
    write_file(game_ / executable_name, executable);
    if (!data_name.empty()) {
      fs::create_directory(game_ / data_name);
    }
  }

 private:
  test::temp_dir dir_;
  // Built from dir_, so it has to stay declared after it: members are initialized in the order of
  // their declaration.
  fs::path game_ = dir_ / "game";
};

TEST_F(folder_executable, complete_game_folder_passes) {
  make_game();
  EXPECT_EQ(outcome(game()), "passed");
  // The data folder's content plays no part.
  write_file(game() / "data" / "level.pak", bytes(100, 1));
  EXPECT_EQ(outcome(game()), "passed");
  // An empty path is the working directory.
  const working_directory inside(game());
  EXPECT_EQ(outcome(""), "passed");
}

// Each variant builds one folder from nothing and names the refusal it must get. A wrong size
// gives the same message as a missing file, while a right size with changed content gives the
// unsupported one.
TEST_F(folder_executable, incomplete_or_wrong_folders_are_refused) {
  const std::size_t size = accepted().size();
  struct variant {
    const char* name;
    std::function<void(folder_executable&)> make;
    const char* expected;
  };
  const variant variants[] = {
      {"folder does not exist", [](folder_executable&) {}, required},
      {"folder is a regular file", [](folder_executable& t) { write_file(t.game(), accepted()); },
       required},
      {"empty folder", [](folder_executable& t) { fs::create_directories(t.game()); }, required},
      {"default.xex is a directory",
       [](folder_executable& t) {
         // The data folder is present, so the refusal can only come from default.xex being a
         // directory.
         fs::create_directories(t.game() / "default.xex");
         fs::create_directory(t.game() / "data");
       },
       required},
      {"default.xex one byte shorter",
       [&](folder_executable& t) { t.make_game(resized(size - 1)); }, required},
      {"default.xex one byte longer", [&](folder_executable& t) { t.make_game(resized(size + 1)); },
       required},
      {"default.xex empty", [](folder_executable& t) { t.make_game(bytes{}); }, required},
      {"only a name containing default.xex",
       [](folder_executable& t) { t.make_game(accepted(), "default.xex.bak"); }, required},
      {"first byte changed", [](folder_executable& t) { t.make_game(changed_at(0)); }, unsupported},
      {"last byte changed", [&](folder_executable& t) { t.make_game(changed_at(size - 1)); },
       unsupported},
      {"no data folder", [](folder_executable& t) { t.make_game(accepted(), "default.xex", ""); },
       no_data},
      {"data is a regular file",
       [](folder_executable& t) {
         // Made without a data folder, because a file cannot be written where a directory of that
         // name stands.
         t.make_game(accepted(), "default.xex", "");
         write_file(t.game() / "data", bytes(10, 0));
       },
       no_data},
      {"only a name containing data",
       [](folder_executable& t) { t.make_game(accepted(), "default.xex", "data.old"); }, no_data},
      // The executable is examined first.
      {"changed executable and no data folder",
       [](folder_executable& t) { t.make_game(changed_at(7), "default.xex", ""); }, unsupported},
      {"wrong size and data a regular file",
       [&](folder_executable& t) {
         // Both entries are wrong here. The expected message is the executable's, which shows that
         // the data entry is not reported first.
         t.make_game(resized(size - 1), "default.xex", "");
         write_file(t.game() / "data", bytes(10, 0));
       },
       required},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    // Handles a missing path, a regular file and a whole folder alike; the second variant leaves a
    // regular file under this name.
    fs::remove_all(game());
    v.make(*this);
    EXPECT_EQ(outcome(game()), v.expected);
    // Only a folder can be held open, so the variants with no folder or with a regular file are
    // checked by path alone.
    if (fs::is_directory(game())) {
      EXPECT_EQ(held_outcome(game()), v.expected);
    }
  }
}

// By path links are followed; below a held folder none is, so a link counts as a missing entry.
TEST_F(folder_executable, links_are_followed_by_path_only) {
  // Lies beside the game folder, so clearing that folder between variants leaves the link targets
  // alone. It is also why "../elsewhere/real.xex" works: a relative link is resolved from the
  // folder that holds it.
  const fs::path elsewhere = dir() / "elsewhere";
  fs::create_directories(elsewhere / "data");
  write_file(elsewhere / "real.xex", accepted());
  write_file(elsewhere / "changed.xex", changed_at(1));
  write_file(elsewhere / "file", bytes(1, 0));

  struct variant {
    const char* name;
    fs::path executable_target;  // empty: a plain accepted default.xex
    fs::path data_target;        // empty: a plain empty data folder
    const char* expected;
    // Differs from the path result wherever a link leads to something usable. With both entries
    // linked, the path check passes, while the held check stops at the executable and never gets
    // as far as the data message.
    const char* expected_held;
  };
  const variant variants[] = {
      {"default.xex links to the accepted file", elsewhere / "real.xex", {}, "passed", required},
      {"relative link to the accepted file", "../elsewhere/real.xex", {}, "passed", required},
      {"data links to a folder", {}, elsewhere / "data", "passed", no_data},
      {"both are links", elsewhere / "real.xex", elsewhere / "data", "passed", required},
      {"default.xex links to a changed file", elsewhere / "changed.xex", {}, unsupported, required},
      {"default.xex links to nothing", elsewhere / "missing.xex", {}, required, required},
      {"default.xex links to a folder", elsewhere / "data", {}, required, required},
      {"data links to nothing", {}, elsewhere / "missing", no_data, no_data},
      {"data links to a file", {}, elsewhere / "file", no_data, no_data},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    test::remove_tree(game());
    fs::create_directories(game());
    if (v.executable_target.empty()) {
      write_file(game() / "default.xex", accepted());
    } else if (!test::make_symbolic_link(v.executable_target, game() / "default.xex")) {
      GTEST_SKIP() << "symbolic links cannot be made here";
    }
    if (v.data_target.empty()) {
      fs::create_directory(game() / "data");
    } else {
      // Asserted, not skipped: the first variants have already made links by the time one is
      // needed here.
      ASSERT_TRUE(test::make_symbolic_link(v.data_target, game() / "data"));
    }
    EXPECT_EQ(outcome(game()), v.expected);
    // Wine shows a link to a file as that file, and a link to nothing as nothing.
    const auto seen = [&](const fs::path& target, const char* name) {
      // An entry without a link target is a plain file or folder, so nothing about it can be shown
      // differently.
      return target.empty() || test::shows_as_link(game() / name);
    };
    if (seen(v.executable_target, "default.xex") && seen(v.data_target, "data")) {
      EXPECT_EQ(held_outcome(game()), v.expected_held);
    }
  }
}

// A status query that fails for another reason than "not found" is a file-system error that
// names the path it queried.
TEST_F(folder_executable, link_loops_raise_status_errors) {
  fs::create_directories(game());
  // The link names itself, the shortest possible loop, so following it never reaches a file.
  if (!test::make_symbolic_link("default.xex", game() / "default.xex")) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  expect_status_error(outcome(game()), game() / "default.xex");

  test::remove_tree(game() / "default.xex");
  // A good executable has to replace the loop, or the check would stop there and never query the
  // data entry.
  write_file(game() / "default.xex", accepted());
  // Two links that point at each other: data leads to loop, and loop leads back to data.
  ASSERT_TRUE(test::make_symbolic_link("loop", game() / "data"));
  ASSERT_TRUE(test::make_symbolic_link("data", game() / "loop"));
  expect_status_error(outcome(game()), game() / "data");
}

TEST_F(folder_executable, permission_failures) {
  const std::size_t size = accepted().size();
  std::string result;
  // The outcome lands in `result`, and the return value tells whether permissions could be
  // enforced. The first block skips the test on false; the later ones assert it, since the answer
  // is known by then.
  const auto check = [&](const fs::path& folder) {
    return test::run_with_permission_checks([&] { result = outcome(folder); });
  };
  const char* const skip_reason =
      "files carry no POSIX permissions here (Windows, wine), so none can be withheld";

  {
    SCOPED_TRACE("default.xex cannot be opened");
    make_game();
    // Ends with its block, also when the test is skipped, so the next block can remove the folder.
    const restore_permissions locked(game() / "default.xex", fs::perms::none);
    if (!check(game())) {
      GTEST_SKIP() << skip_reason;
    }
    // Reading a file's size needs no permission on the file itself, so the size check passes and
    // the failure appears only on opening.
    EXPECT_EQ(result, verify_messages::cannot_read_executable);
  }
  {
    // The size alone refuses it, so it is never opened.
    SCOPED_TRACE("default.xex cannot be opened and has the wrong size");
    fs::remove_all(game());
    make_game(resized(size + 1));
    const restore_permissions locked(game() / "default.xex", fs::perms::none);
    ASSERT_TRUE(check(game()));
    EXPECT_EQ(result, required);
  }
  {
    SCOPED_TRACE("the folder cannot be searched");
    fs::remove_all(game());
    make_game();
    // Without the search permission no name inside the folder can be looked up, so even the status
    // query for default.xex fails.
    const restore_permissions locked(game(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(check(game()));
    EXPECT_EQ(result, status_error("Permission denied", game() / "default.xex"));
  }
  {
    // The folder can be listed but not searched: the error names the path the check was
    // asked about, not another spelling found in the listing.
    SCOPED_TRACE("the folder cannot be searched, its executable in capitals");
    fs::remove_all(game());
    make_game(accepted(), "DEFAULT.XEX", "DATA");
    const restore_permissions locked(game(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(check(game()));
    EXPECT_EQ(result, status_error("Permission denied", game() / "default.xex"));
  }
  {
    SCOPED_TRACE("data leads into a folder that cannot be searched");
    fs::remove_all(game());
    make_game(accepted(), "default.xex", "");
    const fs::path locked_folder = dir() / "locked";
    fs::create_directories(locked_folder / "data");
    // Without links only this last case is dropped, and the results of the blocks above still
    // count.
    if (!test::make_symbolic_link(locked_folder / "data", game() / "data")) {
      return;
    }
    // The game folder stays open to lookups; only the link's target lies behind the locked one.
    // The error must still name the data entry that was queried, not the target.
    const restore_permissions locked(locked_folder, fs::perms::owner_write);
    ASSERT_TRUE(check(game()));
    EXPECT_EQ(result, status_error("Permission denied", game() / "data"));
  }
}

// Names in capitals pass everywhere: where the file system ignores case by itself, and where
// it tells case apart, by the check's own case-insensitive lookup.
TEST_F(folder_executable, names_in_any_letter_case_pass) {
  const std::pair<const char*, const char*> spellings[] = {
      {"DEFAULT.XEX", "DATA"}, {"Default.Xex", "Data"}, {"default.XEX", "dATA"}};
  for (const auto& [executable, data] : spellings) {
    SCOPED_TRACE(executable);
    fs::remove_all(game());
    make_game(accepted(), executable, data);
    EXPECT_EQ(outcome(game()), "passed");
    EXPECT_EQ(held_outcome(game()), "passed");
    // Ends with each round, so the next one does not remove the folder the process is working in.
    const working_directory inside(game());
    EXPECT_EQ(outcome(""), "passed");
  }
}

// Where several names differ only in case, the exact name wins, and otherwise the first in
// byte order (capitals sort before small letters).
TEST_F(folder_executable, exact_name_wins_over_other_spellings) {
  fs::create_directories(game());
  // The folder has to exist by now, because the answer depends on the file system it lies on.
  if (!test::names_tell_case_apart(game())) {
    GTEST_SKIP() << "this file system ignores letter case, so such names cannot coexist";
  }
  struct variant {
    const char* name;
    std::vector<std::pair<std::string, bytes>> executables;
    const char* expected;
  };
  // In the last two variants "DEFAULT.XEX" comes before "Default.xex", as E (0x45) sorts before e
  // (0x65), and both come before "default.XEX", as D (0x44) sorts before d (0x64). Only that first
  // file decides: the others can neither spoil a good one nor rescue a changed one.
  const variant variants[] = {
      {"exact accepted, capitals changed",
       {{"default.xex", accepted()}, {"DEFAULT.XEX", changed_at(3)}},
       "passed"},
      {"exact changed, capitals accepted",
       {{"default.xex", changed_at(3)}, {"DEFAULT.XEX", accepted()}},
       unsupported},
      {"exact wrong size, capitals accepted",
       {{"default.xex", resized(10)}, {"DEFAULT.XEX", accepted()}},
       required},
      {"no exact, first in byte order accepted",
       {{"DEFAULT.XEX", accepted()}, {"Default.xex", changed_at(3)}, {"default.XEX", resized(9)}},
       "passed"},
      {"no exact, first in byte order changed",
       {{"DEFAULT.XEX", changed_at(3)}, {"Default.xex", accepted()}, {"default.XEX", accepted()}},
       unsupported},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    fs::remove_all(game());
    // The data folder has its exact name in every variant, so the result depends on the
    // executables alone.
    fs::create_directories(game() / "data");
    for (const auto& [name, content] : v.executables) {
      write_file(game() / name, content);
    }
    EXPECT_EQ(outcome(game()), v.expected);
    EXPECT_EQ(held_outcome(game()), v.expected);
  }

  SCOPED_TRACE("data");
  fs::remove_all(game());
  make_game(accepted(), "default.xex", "DATA");
  // The exact name is now a regular file beside a usable DATA folder, and the check must not fall
  // back to the folder. The second half swaps the two, and the stray DATA file does no harm.
  write_file(game() / "data", bytes(1, 0));
  EXPECT_EQ(outcome(game()), no_data);
  EXPECT_EQ(held_outcome(game()), no_data);
  fs::remove_all(game());
  make_game(accepted(), "default.xex", "data");
  write_file(game() / "DATA", bytes(1, 0));
  EXPECT_EQ(outcome(game()), "passed");
  EXPECT_EQ(held_outcome(game()), "passed");

  {
    SCOPED_TRACE("an exact name that links to nothing still wins");
    fs::remove_all(game());
    make_game(accepted(), "DEFAULT.XEX");
    // An accepted DEFAULT.XEX lies beside the broken link, so a lookup that moved on to other
    // spellings would pass. By path the link leads to nothing, and in the held folder it is not
    // followed, so both refuse.
    if (test::make_symbolic_link("missing.xex", game() / "default.xex")) {
      EXPECT_EQ(outcome(game()), required);
      EXPECT_EQ(held_outcome(game()), required);
    }
  }
}

}  // namespace
}  // namespace zorit
