/*
 * Checks the folder operations that work through open handles, on real entries in a temporary
 * folder. Each test first opens a handle with open_folder_path, then passes it with a relative
 * name to open, create or remove something below it. The main concern is links: the tests look at
 * what a link leads to afterwards, to show that nothing was made, written or deleted there. Where
 * the system cannot make links or show them as links, those parts are skipped.
 */
#include "platform/tree.h"

#include <gtest/gtest.h>

#include <string>

#include "support/system.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace zorit::platform {
namespace {

using test::temp_dir;

constexpr const char* link_opened_as_target =
    "a link opened as itself is opened as what it leads to here (wine ignores "
    "FILE_FLAG_OPEN_REPARSE_POINT), so a walk through open folders cannot see a link";

TEST(folder_tree, opening_a_path_creates_missing_folders_but_never_passes_a_link) {
  temp_dir temp;
  tree_error error;
  const folder_handle created = open_folder_path(temp / "a/b/c", true, error);
  ASSERT_TRUE(created) << error.code.message();
  EXPECT_TRUE(std::filesystem::is_directory(temp / "a/b/c"));

  // Without creation a missing folder is an ordinary error: the link flag stays false, so a caller
  // can tell it from a refused link.
  const folder_handle missing = open_folder_path(temp / "x/y", false, error);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(error.link);
  EXPECT_EQ(error.code, std::errc::no_such_file_or_directory);

  if (!test::make_folder_link(temp / "a", temp / "link")) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  if (!test::opened_links_show_as_links()) {
    GTEST_SKIP() << link_opened_as_target;
  }
  // The folder a/b exists behind the link, so only the link itself can stop the walk; with
  // creation on, passing it would leave a/b/new behind.
  for (const bool create : {false, true}) {
    const folder_handle through = open_folder_path(temp / "link/b/new", create, error);
    EXPECT_FALSE(through);
    EXPECT_TRUE(error.link);
  }
  // An empty relative path opens the starting folder itself, hence the equal identities.
  const folder_handle below = open_folder_below(created, "", false, error);
  ASSERT_TRUE(below);
  EXPECT_EQ(below.identity(), created.identity());
  // This link leads back up to "a", so following inner_link/new would create a/new, which the last
  // check looks for.
  ASSERT_TRUE(test::make_folder_link(temp / "a", temp / "a/b/c/inner_link"));
  EXPECT_FALSE(open_folder_below(created, "inner_link/new", true, error));
  EXPECT_TRUE(error.link);
  EXPECT_FALSE(std::filesystem::exists(temp / "a/b/new"));
  EXPECT_FALSE(std::filesystem::exists(temp / "a/new"));
}

TEST(folder_tree, new_files_never_open_an_existing_entry) {
  temp_dir temp;
  tree_error error;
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
    // Starts as the opposite of the expected answer, here and for new.bin below, so the test fails
    // if create_file leaves it unset.
    bool exists = false;
    new_file file = create_file(folder, name, exists);
    EXPECT_TRUE(exists);
    // The object returned for a taken name can still be called, but writing and closing both
    // report failure.
    EXPECT_FALSE(file.write(std::vector<std::uint8_t>{1, 2}));
    EXPECT_FALSE(file.close());
  }
  EXPECT_EQ(test::read_file(temp / "target.txt"), "target");
  EXPECT_EQ(test::read_file(temp / "taken"), "taken");

  bool exists = true;
  new_file file = create_file(folder, "new.bin", exists);
  EXPECT_FALSE(exists);
  EXPECT_TRUE(file.write(std::vector<std::uint8_t>{'o', 'k'}));
  EXPECT_TRUE(file.close());
  EXPECT_EQ(test::read_file(temp / "new.bin"), "ok");
}

TEST(folder_tree, creating_a_folder_tells_new_from_existing) {
  temp_dir temp;
  tree_error error;
  const folder_handle folder = open_folder_path(temp.path(), false, error);
  std::error_code code;
  EXPECT_EQ(create_folder(folder, "new", code), create_outcome::created);
  EXPECT_EQ(create_folder(folder, "new", code), create_outcome::exists);
  test::write_file(temp / "file", "x");
  // A plain file under the name counts as a failure, not as "exists", so that outcome still means
  // a folder is there.
  EXPECT_EQ(create_folder(folder, "file", code), create_outcome::failed);
  EXPECT_EQ(code, std::errc::file_exists);
}

TEST(folder_tree, removal_deletes_links_as_links_and_only_the_expected_folder) {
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
    // The target does not exist, so this link can only be removed as an entry of its own, without
    // resolving it.
    ASSERT_TRUE(test::make_symbolic_link(temp / "nowhere", temp / "doomed/a/b/dangling"));
  }
  // Taken before any removal, to compare with the state after it: the links in "doomed" lead here.
  const auto outside = test::snapshot(temp / "outside");

  tree_error error;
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
  // The name is right but the identity belongs to another folder, so the call must refuse before
  // deleting anything, down to the deepest file.
  EXPECT_EQ(remove_folder_tree(parent, "doomed", other, code), removal::not_that_folder);
  EXPECT_TRUE(std::filesystem::exists(temp / "doomed/a/b/c/deep.bin"));

  EXPECT_EQ(remove_folder_tree(parent, "doomed", doomed, code), removal::removed) << code.message();
  // symlink_status does not follow links, so even a dangling link left under the name would be
  // noticed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp / "doomed")));
  EXPECT_EQ(test::snapshot(temp / "outside"), outside);
  // Once the folder is gone, a repeated call reports not_that_folder rather than a failure.
  EXPECT_EQ(remove_folder_tree(parent, "doomed", doomed, code), removal::not_that_folder);
}

}  // namespace
}  // namespace zorit::platform
