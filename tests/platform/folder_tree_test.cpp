#include "platform/folder_tree.h"
#include "platform/new_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/run_marker.h"
#include "support/host/conditions.h"
#include "support/host/files.h"
#include "support/host/links.h"
#include "support/host/probe.h"
#include "support/host/races.h"
#include "support/host/temp_dir.h"
#include "support/host/tree_snapshot.h"

namespace zorit::platform {
namespace {

using test::temp_dir;

using test::folder_made_hook;

// A rule that takes every entry it is offered: what stays is what the removal never offers.
const removal_rule takes_all{
    [](const std::filesystem::path&, bool, const folder_identity&) { return true; }, {}};

TEST(folder_tree, opening_a_path_creates_missing_folders_but_never_passes_a_link) {
  temp_dir temp;
  std::error_code error;
  const folder_handle created = open_folder_path(temp / "a/b/c", true, error);
  ASSERT_TRUE(created) << error.message();
  EXPECT_TRUE(std::filesystem::is_directory(temp / "a/b/c"));

  const folder_handle missing = open_folder_path(temp / "x/y", false, error);
  EXPECT_FALSE(missing);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);

  if (!test::make_folder_link(temp / "a", temp / "link")) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  for (const bool create : {false, true}) {
    const folder_handle through = open_folder_path(temp / "link/b/new", create, error);
    EXPECT_FALSE(through);
    EXPECT_EQ(error, errc::link_in_path);
  }
  const folder_handle below = open_folder_below(created, "", false, error);
  ASSERT_TRUE(below);
  EXPECT_FALSE(error);
  EXPECT_EQ(below.identity(), created.identity());
  ASSERT_TRUE(test::make_folder_link(temp / "a", temp / "a/b/c/inner_link"));
  EXPECT_FALSE(open_folder_below(created, "inner_link/new", true, error));
  EXPECT_EQ(error, errc::link_in_path);
  EXPECT_FALSE(std::filesystem::exists(temp / "a/b/new"));
  EXPECT_FALSE(std::filesystem::exists(temp / "a/new"));
}

TEST(folder_tree, new_files_never_open_an_existing_entry) {
  temp_dir temp;
  std::error_code error;
  const folder_handle folder = open_folder_path(temp.path(), false, error);
  ASSERT_TRUE(folder);
  test::write_file(temp / "target.txt", "target");
  test::write_file(temp / "taken", "taken");
  // Any link, even one that the system shows as the file it leads to (wine does).
  const bool links = test::make_symbolic_link(temp / "target.txt", temp / "file_link");
  for (const char* name : {"taken", "file_link"}) {
    if (std::string(name) == "file_link" && !links) {
      continue;
    }
    SCOPED_TRACE(name);
    new_file file = create_file(folder, name, error);
    EXPECT_EQ(error, std::errc::file_exists) << error.message();
    file.write(std::vector<std::uint8_t>{1, 2}, error);
    EXPECT_EQ(error, errc::not_open);
    file.close(error);
    EXPECT_EQ(error, errc::not_open);
  }
  EXPECT_EQ(test::read_file(temp / "target.txt"), "target");
  EXPECT_EQ(test::read_file(temp / "taken"), "taken");

  new_file file = create_file(folder, "new.bin", error);
  EXPECT_FALSE(error);
  file.write(std::vector<std::uint8_t>{'o', 'k'}, error);
  EXPECT_FALSE(error);
  file.close(error);
  EXPECT_FALSE(error);
  EXPECT_EQ(test::read_file(temp / "new.bin"), "ok");
  // Closed once, it is closed.
  file.close(error);
  EXPECT_EQ(error, errc::not_open);
}

TEST(folder_tree, creating_a_folder_tells_new_from_existing) {
  temp_dir temp;
  std::error_code error;
  const folder_handle folder = open_folder_path(temp.path(), false, error);
  const folder_handle made = create_folder(folder, "new", error);
  EXPECT_FALSE(error);
  ASSERT_TRUE(made);
  const folder_handle reopened = open_folder_below(folder, "new", false, error);
  EXPECT_EQ(made.identity(), reopened.identity());
  EXPECT_FALSE(create_folder(folder, "new", error));
  EXPECT_EQ(error, errc::folder_exists);
  test::write_file(temp / "file", "x");
  EXPECT_FALSE(create_folder(folder, "file", error));
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_NE(error, errc::folder_exists);
  // A link is told apart from the folder it leads to.
  if (test::make_folder_link(temp / "new", temp / "link")) {
    EXPECT_FALSE(create_folder(folder, "link", error));
    EXPECT_EQ(error, errc::link_in_path);
    EXPECT_TRUE(test::shows_as_link(temp / "link"));
  }
}

TEST(folder_tree, a_new_folder_loses_its_mark_and_gets_what_a_plain_creation_gives) {
  temp_dir temp;
  std::error_code error;
  const folder_handle folder = open_folder_path(temp.path(), false, error);
  ASSERT_TRUE(create_folder(folder, "made", error));
  ASSERT_TRUE(open_folder_below(folder, "below/deeper", true, error));
  std::filesystem::create_directory(temp / "plain");
  const auto plain = std::filesystem::status(temp / "plain").permissions();
  for (const char* made : {"made", "below", "below/deeper"}) {
    SCOPED_TRACE(made);
    EXPECT_EQ(std::filesystem::status(temp / made).permissions(), plain);
  }
}

// Someone who may write the parent moves a folder just made away and puts something else in
// its place before it is opened: that is refused, and neither it nor the folder made is
// touched.
TEST(folder_tree, a_stand_in_for_a_folder_just_made_is_refused_and_left_alone) {
  temp_dir temp;
  std::filesystem::create_directories(temp / "elsewhere");
  test::write_file(temp / "elsewhere/keep.txt", "keep");
  std::filesystem::create_directories(temp / "parent");
  std::error_code error;
  const folder_handle parent = open_folder_path(temp / "parent", false, error);
  ASSERT_TRUE(parent);

  for (const bool below : {false, true}) {
    for (const test::stand_in& c : test::stand_ins(temp / "elsewhere")) {
      SCOPED_TRACE(std::string(c.name) + (below ? ", below" : ", made alone"));
      const std::filesystem::path at = temp / "parent/new";
      const std::filesystem::path moved = temp / "moved";
      bool fired = false;
      test::swap_outcome swap;
      std::filesystem::perms perms_before{};
      const folder_made_hook hook([&](const std::filesystem::path& name) {
        if (name != "new") {
          return;
        }
        fired = true;
        swap = test::swap_for_stand_in(at, moved, c);
        perms_before = std::filesystem::symlink_status(at).permissions();
      });
      folder_handle opened;
      if (below) {
        opened = open_folder_below(parent, "new/inner", true, error);
      } else {
        opened = create_folder(parent, "new", error);
      }
      ASSERT_TRUE(fired);
      if (swap.held) {
        // Made and opened in one call (Windows): nothing can take its place.
        EXPECT_TRUE(opened);
        opened = {};
      } else if (swap.possible) {
        EXPECT_FALSE(opened);
        if (c.link) {
          EXPECT_EQ(error, errc::link_in_path) << error.message();
        } else {
          EXPECT_EQ(error, errc::folder_replaced) << error.message();
          // Callers raise it with the system's words for a name already taken.
          EXPECT_EQ(error, std::errc::file_exists);
        }
        EXPECT_EQ(test::snapshot(at), swap.before);
        EXPECT_EQ(std::filesystem::symlink_status(at).permissions(), perms_before);
        EXPECT_TRUE(test::snapshot(moved).empty());
        EXPECT_TRUE(std::filesystem::is_directory(moved));
      }
      std::filesystem::remove_all(at);
      std::filesystem::remove_all(moved);
    }
  }
  EXPECT_EQ(test::snapshot(temp / "elsewhere"),
            (std::map<std::string, std::string>{{"keep.txt", "file:keep"}}));
}

// Which folder `name` of `parent` is, read through a handle closed again at once (held
// folders cannot be removed on every system).
folder_identity identity_of(const folder_handle& parent, const std::filesystem::path& name) {
  std::error_code error;
  return open_folder_below(parent, name, false, error).identity();
}

// The proof that a path as typed leads to a held folder: by which folder it reaches, wherever
// the held one has gone. It runs on every system; the import's use of it after a folder above the
// destination moved is shown on POSIX, where such a move is possible while the import holds it.
TEST(folder_tree, a_path_leads_to_the_held_folder_only_when_it_reaches_that_very_folder) {
  temp_dir temp;
  std::filesystem::create_directories(temp / "p/out");
  std::filesystem::create_directories(temp / "q/out");
  std::error_code error;
  const folder_handle held = open_folder_path(temp / "p/out", false, error);
  ASSERT_TRUE(held) << error.message();
  test::write_file(temp / "file", "not a folder");
  const bool linked = test::make_folder_link(temp / "p", temp / "via");
  struct lead_case {
    const char* name;
    std::filesystem::path path;
    bool leads;
  };
  std::vector<lead_case> cases = {
      {"its own path", temp / "p/out", true},
      {"a look-alike", temp / "q/out", false},
      {"nothing", temp / "none/out", false},
      {"a file", temp / "file", false},
  };
  if (linked) {
    cases.push_back({"through a link to the folder above", temp / "via/out", true});
  }
  for (const lead_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(leads_to(c.path, held, error), c.leads);
    EXPECT_FALSE(error) << error.message();
  }
}

// Links are never taken, as no import makes one: they stay, with the folders that hold them, and
// nothing they lead to is touched.
TEST(folder_tree, removal_keeps_links_and_removes_only_the_expected_folder) {
  temp_dir temp;
  std::filesystem::create_directories(temp / "outside/inner");
  test::write_file(temp / "outside/inner/keep.txt", "keep");
  test::write_file(temp / "outside/file.txt", "file");
  std::filesystem::create_directories(temp / "doomed/a/b/c");
  test::write_file(temp / "doomed/a/b/c/deep.bin", "deep");
  test::write_file(temp / "doomed/top.bin", "top");
  std::filesystem::create_directory(temp / "doomed/empty");
  // Only where the removal can see a link for what it is: elsewhere it would be entered (see
  // opened_links_show_as_links).
  const bool links = test::opened_links_show_as_links() &&
                     test::make_folder_link(temp / "outside", temp / "doomed/a/to_outside");
  if (links) {
    ASSERT_TRUE(test::make_symbolic_link(temp / "outside/file.txt", temp / "doomed/file_link"));
    ASSERT_TRUE(test::make_symbolic_link(temp / "nowhere", temp / "doomed/a/b/dangling"));
  }
  const auto outside = test::snapshot(temp / "outside");

  std::error_code error;
  const folder_handle parent = open_folder_path(temp.path(), false, error);
  folder_identity doomed;
  folder_identity other;
  {
    // Held folders cannot be removed on every system: only their identities are kept.
    const folder_handle doomed_folder = open_folder_below(parent, "doomed", false, error);
    const folder_handle other_folder = open_folder_below(parent, "outside", false, error);
    ASSERT_TRUE(doomed_folder && other_folder);
    doomed = doomed_folder.identity();
    other = other_folder.identity();
  }
  EXPECT_NE(doomed, other);

  std::error_code code;
  remove_folder_tree(parent, "doomed", other, takes_all, code);
  EXPECT_EQ(code, errc::not_that_folder);
  EXPECT_TRUE(std::filesystem::exists(temp / "doomed/a/b/c/deep.bin"));

  remove_folder_tree(parent, "doomed", doomed, takes_all, code);
  EXPECT_EQ(test::snapshot(temp / "outside"), outside);
  if (links) {
    EXPECT_EQ(code, errc::foreign_entries_left) << code.message();
    std::vector<std::string> left;
    for (const auto& [path, kind] : test::snapshot(temp / "doomed")) {
      left.push_back(path);
    }
    EXPECT_EQ(left,
              (std::vector<std::string>{"a", "a/b", "a/b/dangling", "a/to_outside", "file_link"}));
    return;
  }
  EXPECT_FALSE(code) << code.message();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp / "doomed")));
  remove_folder_tree(parent, "doomed", doomed, takes_all, code);
  EXPECT_EQ(code, errc::not_that_folder);
}

// What the rule does not take, and what is never offered to it (an entry of another user's, a
// link, a FIFO), stays with every folder that holds it; the rule's own entries around it go, and
// the caller hears of the first foreign entry once, right when it is met.
TEST(folder_tree, removal_keeps_what_its_rule_does_not_take_with_the_folders_above) {
  struct keep_case {
    const char* name;
    const char* kept;  // relative path of the foreign entry
    std::function<bool(const std::filesystem::path& at)> make;  // false: not possible here
  };
  const std::vector<keep_case> cases = {
      {"a file at no path of the rule's", "a/theirs/keep.bin",
       [](const std::filesystem::path& at) {
         std::filesystem::create_directories(at.parent_path());
         test::write_file(at, "keep");
         return true;
       }},
      {"a folder at no path of the rule's", "a/theirs",
       [](const std::filesystem::path& at) {
         std::filesystem::create_directories(at / "inner");
         test::write_file(at / "inner/keep.bin", "keep");
         return true;
       }},
      {"a file of another user's at a path of the rule's", "a/b/mine.bin",
       [](const std::filesystem::path& at) {
         test::write_file(at, "keep");
         return test::give_to_another_user(at);
       }},
      {"a folder of another user's at a path of the rule's", "a/b",
       [](const std::filesystem::path& at) {
         std::filesystem::create_directories(at);
         return test::give_to_another_user(at);
       }},
      {"a link to a file", "a/link",
       [](const std::filesystem::path& at) {
         test::write_file(at.parent_path().parent_path().parent_path() / "target.bin", "keep");
         return test::make_symbolic_link(
                    at.parent_path().parent_path().parent_path() / "target.bin", at) &&
                test::opened_links_show_as_links();
       }},
  };
  for (const keep_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir temp;
    std::filesystem::create_directories(temp / "doomed/a/b");
    test::write_file(temp / "doomed/top.bin", "mine");
    test::write_file(temp / "doomed/a/b/mine.bin", "mine");
    test::write_file(temp / "doomed/z.bin", "mine");
    if (!c.make(temp / "doomed" / c.kept)) {
      continue;
    }
    // Only the foreign entry, what it holds and the folders on its way are to be left.
    const std::string kept = std::filesystem::path(c.kept).generic_string();
    std::map<std::string, std::string> left = test::snapshot(temp / "doomed");
    std::erase_if(left, [&](const auto& entry) {
      return entry.first != kept && !entry.first.starts_with(kept + "/") &&
             !kept.starts_with(entry.first + "/");
    });
    std::error_code error;
    const folder_handle parent = open_folder_path(temp.path(), false, error);
    ASSERT_FALSE(error) << error.message();
    int announced = 0;
    const removal_rule rule{[](const std::filesystem::path& relative, bool,
                               const folder_identity&) { return relative.filename() != "theirs"; },
                            [&] { ++announced; }};
    remove_folder_tree(parent, "doomed", identity_of(parent, "doomed"), rule, error);
    EXPECT_EQ(error, errc::foreign_entries_left) << error.message();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(test::snapshot(temp / "doomed"), left);
  }
}

// The removal of an unfinished import keeps its marker for last, so that one cut short leaves a
// folder still proven the tool's own: a first pass spares the marker (held by this process, as an
// import holds it) and the folder, the marker goes through its own hold, and a second pass takes
// the folder. Only the entry right inside is spared, not one of the same name deeper.
TEST(folder_tree, removal_can_leave_one_entry_and_its_folder_for_last) {
  temp_dir temp;
  std::error_code error;
  const folder_handle parent = open_folder_path(temp.path(), false, error);
  ASSERT_FALSE(error) << error.message();
  folder_identity doomed;
  run_marker marker;
  {
    const folder_handle folder = create_folder(parent, "doomed", error);
    ASSERT_FALSE(error) << error.message();
    doomed = folder.identity();
    marker = run_marker::create(folder, "marker", "mine\n", error);
    ASSERT_FALSE(error) << error.message();
  }
  std::filesystem::create_directories(temp / "doomed/sub/deeper");
  test::write_file(temp / "doomed/sub/marker", "deeper");
  test::write_file(temp / "doomed/sub/deeper/file.bin", "file");
  test::write_file(temp / "doomed/top.bin", "top");

  std::error_code code;
  remove_folder_tree(parent, "doomed", doomed, takes_all, code, "marker");
  EXPECT_FALSE(code) << code.message();
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(temp / "doomed")) {
    left.push_back(entry.path().filename());
  }
  EXPECT_EQ(left, std::vector<std::filesystem::path>{"marker"});

  {
    const folder_handle folder = open_folder_below(parent, "doomed", false, error);
    ASSERT_FALSE(error) << error.message();
    marker.remove(folder, "marker", error);
    EXPECT_FALSE(error) << error.message();
  }
  remove_folder_tree(parent, "doomed", doomed, takes_all, code);
  EXPECT_FALSE(code) << code.message();
  EXPECT_FALSE(std::filesystem::exists(temp / "doomed"));
}

// A bind mount repeats a folder of the same volume, with the same device number, somewhere
// else; whatever is mounted inside the tree is not removed with it, and the folder it is mounted
// on stays.
TEST(folder_tree, removal_never_enters_a_mount_of_the_same_volume) {
  temp_dir temp;
  std::filesystem::create_directories(temp / "theirs/inner");
  test::write_file(temp / "theirs/keep.txt", "keep");
  test::write_file(temp / "theirs/inner/deep.bin", "deep");
  std::filesystem::create_directories(temp / "doomed/a/mounted");
  test::write_file(temp / "doomed/a/mine.bin", "mine");
  const auto theirs = test::snapshot(temp / "theirs");
  std::error_code error;
  const folder_handle parent = open_folder_path(temp.path(), false, error);
  const folder_identity doomed = identity_of(parent, "doomed");

  const test::bind_mount mount(temp / "theirs", temp / "doomed/a/mounted");
  if (!mount.unavailable().empty()) {
    GTEST_SKIP() << mount.unavailable();
  }
  std::error_code code;
  remove_folder_tree(parent, "doomed", doomed, takes_all, code);
  EXPECT_EQ(code, errc::foreign_entries_left) << code.message();
  EXPECT_FALSE(std::filesystem::exists(temp / "doomed/a/mine.bin"));
  EXPECT_EQ(test::snapshot(temp / "theirs"), theirs);
  EXPECT_EQ(test::snapshot(temp / "doomed/a/mounted"), theirs);
}

// One open folder per level would need 400 descriptors here. The link at the bottom stays, with
// the folders above it; every file goes.
TEST(folder_tree, removal_needs_no_more_descriptors_for_a_deeper_tree) {
  constexpr int depth = 400;
  const test::descriptor_limit limit(64);
  if (!limit.unavailable().empty()) {
    GTEST_SKIP() << limit.unavailable();
  }
  temp_dir temp;
  std::filesystem::path level = temp / "doomed";
  std::filesystem::create_directory(level);
  for (int i = 0; i < depth; ++i) {
    level /= "d";
    std::filesystem::create_directory(level);
    test::write_file(level / "file.bin", std::to_string(i));
  }
  std::filesystem::create_directory(temp / "outside");
  test::write_file(temp / "outside/keep.txt", "keep");
  const bool linked = test::make_folder_link(temp / "outside", level / "link") &&
                      test::opened_links_show_as_links();
  std::error_code error;
  const folder_handle parent = open_folder_path(temp.path(), false, error);
  std::error_code code;
  remove_folder_tree(parent, "doomed", identity_of(parent, "doomed"), takes_all, code);
  if (linked) {
    EXPECT_EQ(code, errc::foreign_entries_left) << code.message();
    EXPECT_FALSE(std::filesystem::exists(level / "file.bin"));
    EXPECT_TRUE(test::shows_as_link(level / "link"));
  } else {
    EXPECT_FALSE(code) << code.message();
    EXPECT_FALSE(std::filesystem::exists(temp / "doomed"));
  }
  EXPECT_EQ(test::read_file(temp / "outside/keep.txt"), "keep");
}

}  // namespace
}  // namespace zorit::platform
