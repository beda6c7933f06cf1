#include "import/destination.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "import/messages.h"
#include "platform/read_only_file.h"
#include "support/host/conditions.h"
#include "support/host/files.h"
#include "support/host/links.h"
#include "support/host/probe.h"
#include "support/host/temp_dir.h"
#include "support/host/tree_snapshot.h"
#include "support/outcomes/file_system_message.h"
#include "support/outcomes/outcome.h"

namespace zorit {
namespace {

using test::temp_dir;

using import_messages::links_refused;

// The message with which a destination refused `path` as it was formed, or "" when it took it.
std::string check_failure(const std::filesystem::path& path) {
  return test::outcome_of([&] { const destination target(path); }, "");
}

// Components that are no link pass the guard against links; what stands at the destination
// itself is then refused for being there.
TEST(check_import_destination, passes_plain_existing_and_missing_components) {
  temp_dir temp;
  std::filesystem::create_directories(temp / "games");
  test::write_file(temp / "file.bin", "x");
  for (const std::filesystem::path& path : {
           temp / "games/new",        // missing under an ordinary folder
           temp / "games/a/b/c/new",  // several missing levels
           temp / "file.bin/below",   // a file where a folder would be: passed over
       }) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(check_failure(path), "");
  }
  for (const std::filesystem::path& path : {
           temp / "games",     // an existing folder
           temp / "file.bin",  // an existing file
       }) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(check_failure(path), import_messages::destination_exists);
  }
  // Nothing to examine: refused by its form before anything is looked up.
  EXPECT_EQ(test::outcome_of([] { check_destination_form({}); }, ""),
            import_messages::destination_empty);
  EXPECT_FALSE(std::filesystem::exists(temp / "games/new"));
  EXPECT_FALSE(std::filesystem::exists(temp / "games/a"));
}

TEST(check_import_destination, refuses_a_link_anywhere_on_the_path) {
  temp_dir temp;
  std::filesystem::create_directories(temp / "real/inner");
  if (!test::make_folder_link(temp / "real", temp / "link")) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  std::vector<std::filesystem::path> paths = {
      temp / "link",             // the path itself, to an ordinary folder
      temp / "link/inner",       // through a link to an existing folder
      temp / "link/new/deeper",  // high above missing levels
  };
  // Wine shows a link to nothing as nothing at all, so there these cases are not made.
  if (test::make_folder_link(temp / "nowhere", temp / "dangling")) {
    paths.push_back(temp / "dangling");  // a link to nothing
    paths.push_back(temp / "dangling/new");
  }
  const auto before = test::snapshot(temp.path());
  for (const std::filesystem::path& path : paths) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(check_failure(path), links_refused);
  }
  EXPECT_EQ(test::snapshot(temp.path()), before);
}

TEST(check_import_destination, reports_a_component_that_cannot_be_examined) {
  temp_dir temp;
  if (test::under_wine()) {
    // Wine takes an over-long name for a missing one, but cannot read the attributes of a path
    // through a link that leads back to itself: its text is wine's own, the rest is fixed.
    const std::filesystem::path loop = temp / "loop";
    ASSERT_TRUE(test::make_symbolic_link(loop, loop));
    test::expect_file_system_message(check_failure(loop / "new"), import_messages::cannot_inspect,
                                     {}, loop / "new");
    return;
  }
  if (std::filesystem::path::preferred_separator == '\\') {
    GTEST_SKIP() << "Windows reports over-long names with its own codes and texts";
  }
  const std::string long_name(300, 'n');
  const std::filesystem::path path = temp / (long_name + "/new");
  // The longest path fails first and decides the error.
  EXPECT_EQ(check_failure(path),
            test::file_system_message(import_messages::cannot_inspect, "File name too long", path));
}

TEST(check_import_destination, reports_a_folder_it_may_not_look_into) {
  temp_dir temp;
  const std::filesystem::path locked = temp / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  std::error_code error;
  static_cast<void>(std::filesystem::status(locked / "new", error));
  const bool enforced = error == std::errc::permission_denied;
  const std::string failure = check_failure(locked / "new");
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  if (!enforced) {
    GTEST_SKIP() << "folder permissions do not bind this user (root, or no such permissions)";
  }
  EXPECT_EQ(failure, test::file_system_message(import_messages::cannot_inspect, "Permission denied",
                                               locked / "new"));
}

// Every volume is reached through a mount point on POSIX, a USB drive's too, so they pass there;
// Windows shows a volume mounted on a folder as a reparse point, and refuses it like a link.
TEST(check_import_destination, mount_points_pass_on_posix_and_are_refused_on_windows) {
  temp_dir temp;
  std::filesystem::create_directory(temp / "volume");
  const test::small_volume volume(temp / "volume", 1 << 20);
  if (!volume.unavailable().empty()) {
    GTEST_SKIP() << volume.unavailable();
  }
  const std::string expected = test::on_windows() ? links_refused : "";
  EXPECT_EQ(check_failure(temp / "volume"),
            test::on_windows() ? links_refused : import_messages::destination_exists);
  EXPECT_EQ(check_failure(temp / "volume/new/out"), expected);
}

// The destination removes only the folder it made: one that someone else made at its path after
// it was checked is refused by create() and left alone by remove_after_failure(), before and
// after that refusal.
TEST(destination, a_folder_it_did_not_make_is_never_removed) {
  temp_dir temp;
  destination target(temp / "out");
  std::filesystem::create_directory(temp / "out");
  test::write_file(temp / "out/theirs.txt", "theirs");
  const auto before = test::snapshot(temp.path());

  EXPECT_EQ(test::outcome_of([&] { target.remove_after_failure(); }, ""), "");
  EXPECT_EQ(test::outcome_of([&] { target.create(); }, ""),
            import_messages::cannot_create_destination);
  EXPECT_EQ(test::outcome_of([&] { target.remove_after_failure(); }, ""), "");
  EXPECT_EQ(test::snapshot(temp.path()), before);
}

// A file lands at its disc path below the destination, made with its missing folders, holding
// `size` bytes of the source from `offset`, written a buffer at a time; the same path cannot be
// written twice. The removal then takes the destination with everything in it, and only that.
TEST(destination, creates_each_file_once_below_itself_and_removes_what_it_made) {
  temp_dir temp;
  destination target(temp / "gone/../p/out");
  target.create();
  const std::filesystem::path file = std::filesystem::path("a") / "b" / "part.bin";
  {
    platform::new_file output = target.create_file(file);
    const std::string text = "3456789abc";
    std::error_code error;
    output.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
    ASSERT_FALSE(error) << error.message();
    output.close(error);
    ASSERT_FALSE(error) << error.message();
  }
  const std::filesystem::path unfinished = temp / "p/out.zorit_import-unfinished";
  EXPECT_EQ(test::read_file(unfinished / "a/b/part.bin"), "3456789abc");
  EXPECT_FALSE(std::filesystem::exists(temp / "p/out"));

  EXPECT_EQ(test::outcome_of([&] { target.create_file(file); }, ""), import_messages::file_exists);
  EXPECT_EQ(test::read_file(unfinished / "a/b/part.bin"), "3456789abc");

  target.remove_after_failure();
  EXPECT_FALSE(std::filesystem::exists(unfinished));
  EXPECT_FALSE(std::filesystem::exists(temp / "p/out"));
  EXPECT_TRUE(std::filesystem::is_directory(temp / "p"));
  EXPECT_FALSE(std::filesystem::exists(temp / "gone"));
}

}  // namespace
}  // namespace zorit
