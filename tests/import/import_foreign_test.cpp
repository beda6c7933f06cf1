// Entries no import makes, met where an import works: in a folder a dead run left, put into the
// folder being filled, or a folder above the destination moved while it is filled. Nothing of
// anyone else's is removed, the destination's name never holds more or less than the proven tree,
// and "complete" is said only where the player typed it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/destination.h"
#include "import/import_disc.h"
#include "import/import_fixture.h"
#include "import/messages.h"
#include "platform/paths.h"
#include "support/host/files.h"
#include "support/host/links.h"
#include "support/host/probe.h"
#include "support/host/races.h"
#include "support/host/tree_snapshot.h"

namespace zorit {
namespace {

class import_foreign_test : public test::import_fixture {
 protected:
  static bool gone(const std::filesystem::path& path) {
    return !std::filesystem::exists(std::filesystem::symlink_status(path));
  }

  const std::string whole_marker = "zorit_import unfinished import of \"out\"\n";
};

// A folder a dead run left, marked as the tool's (a marker that anyone could have written), holding
// what that run made and one entry no import makes: the next import removes what an import makes,
// drops the marker and leaves the entry, with every folder that holds it, naming the folder. With
// no marker left, every later import leaves the folder alone.
TEST_F(import_foreign_test, a_stale_folder_keeps_what_no_import_makes) {
  struct stale_case {
    const char* name;
    const char* foreign;                                        // relative to the unfinished folder
    std::function<bool(const std::filesystem::path& at)> make;  // false: not possible here
  };
  const auto file = [](const std::filesystem::path& at) {
    std::filesystem::create_directories(at.parent_path());
    test::write_file(at, "theirs");
    return true;
  };
  const std::vector<stale_case> cases = {
      {"a file at the top", "theirs.bin", file},
      {"a file in a folder before the disc's", "aaa/keep.bin", file},
      {"a file in a folder after the disc's", "zzz/keep.bin", file},
      {"a file four levels down a disc folder", "data/a/b/c/keep.bin", file},
      {"a file of another user's at a disc path", "readme.txt",
       [&](const std::filesystem::path& at) { return file(at) && test::give_to_another_user(at); }},
      {"a folder of another user's at a disc path", "media",
       [&](const std::filesystem::path& at) {
         return file(at / "intro.bik") && test::give_to_another_user(at);
       }},
      {"a link at a disc path", "default.xex",
       [&](const std::filesystem::path& at) {
         file(temp / "elsewhere.bin");
         return test::make_symbolic_link(temp / "elsewhere.bin", at) && test::shows_as_link(at);
       }},
  };
  for (const stale_case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the dead run made, and its marker.
    std::filesystem::create_directories(unfinished / "data/sound");
    test::write_file(unfinished / unfinished_marker_name, whole_marker);
    test::write_file(unfinished / "data/level1.pak", "part of the disc");
    test::write_file(unfinished / "data/sound/music.bin", "part of the disc");
    if (!c.make(unfinished / c.foreign)) {
      test::remove_tree(unfinished);
      continue;
    }
    std::map<std::string, std::string> left = test::snapshot(unfinished);
    const std::string kept = std::filesystem::path(c.foreign).generic_string();
    std::erase_if(left, [&](const auto& entry) {
      return entry.first != kept && !entry.first.starts_with(kept + "/") &&
             !kept.starts_with(entry.first + "/");
    });

    EXPECT_EQ(import_failure(destination), foreign_left_in(unfinished));
    EXPECT_EQ(test::snapshot(unfinished), left);
    EXPECT_TRUE(gone(destination));
    EXPECT_EQ(import_failure(destination), import_messages::cannot_create_destination);
    EXPECT_EQ(test::snapshot(unfinished), left);
    test::remove_tree(unfinished);
    test::remove_tree(temp / "elsewhere.bin");
  }
}

// Anything written into the folder being filled, beside the disc's files or among them, at any
// moment up to the final proof, is foreign: the import does not call a tree complete that holds
// it, and leaves it where it was put.
TEST_F(import_foreign_test, an_entry_put_inside_during_the_import_keeps_it_from_completing) {
  struct put_case {
    const char* name;
    const char* entry;  // relative to the unfinished folder
    bool at_end;        // right before the final proof, rather than before readme.txt
  };
  const std::vector<put_case> cases = {
      {"beside the disc's files", "aaa.bin", false},
      {"among them at the end", "data/extra.bin", true},
      {"at the top at the end", "zzz.bin", true},
      {"a folder at the end", "media/more/extra.bin", true},
  };
  for (const put_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto put = [&] {
      std::filesystem::create_directories((unfinished / c.entry).parent_path());
      test::write_file(unfinished / c.entry, "theirs");
    };
    import_hooks hooks;
    hooks.file_started = [&](const std::filesystem::path& path) {
      if (!c.at_end && path.generic_string() == "readme.txt") {
        put();
      }
    };
    hooks.reached = [&](import_step step) {
      if (c.at_end && step == import_step::verified) {
        put();
      }
    };
    EXPECT_EQ(import_failure(destination, {}, hooks), foreign_left_in(unfinished));
    EXPECT_TRUE(gone(destination));
    EXPECT_EQ(test::read_file(unfinished / c.entry), "theirs");
    // Only the entry and the folders on its way stay.
    std::vector<std::string> expected;
    for (std::filesystem::path at = c.entry; !at.empty(); at = at.parent_path()) {
      expected.insert(expected.begin(), at.generic_string());
    }
    EXPECT_EQ(entries_of(unfinished), expected);
    test::remove_tree(unfinished);
  }
}

// The folder above the destination exchanged for a look-alike, or moved away and replaced by a
// link to one, while the import fills it: the import must not say "complete" while the path the
// player typed leads to another tree. It fails, takes its own folder away through the folders it
// holds, and leaves the look-alike as it was.
TEST_F(import_foreign_test, an_import_whose_folder_above_was_moved_is_not_complete) {
  if (test::on_windows()) {
    GTEST_SKIP() << "Windows keeps the folder above the destination where it is while the import "
                    "holds it; wine lets it be renamed all the same";
  }
  const std::filesystem::path above = temp / "p";
  const std::filesystem::path look_alike = temp / "q";
  const std::filesystem::path moved = temp / "p-moved";
  struct move_case {
    const char* name;
    std::function<bool()> move;  // false: not possible here
    std::filesystem::path ours;  // where the folder above is afterwards
  };
  const std::vector<move_case> cases = {
      {"exchanged with a look-alike", [&] { return test::exchange_entries(above, look_alike); },
       look_alike},
      {"moved away and replaced by a link to a look-alike",
       [&] {
         std::error_code refused;
         std::filesystem::rename(above, moved, refused);
         // The system keeps a folder this process holds where it is (Windows).
         return !refused && test::make_folder_link(look_alike, above) && test::shows_as_link(above);
       },
       moved},
  };
  for (const move_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(above);
    std::filesystem::create_directories(look_alike / "out");
    test::write_file(look_alike / "out/other.txt", "another tree");
    const auto look_alike_before = test::snapshot(look_alike);
    bool moved_it = false;
    import_hooks hooks;
    hooks.reached = [&](import_step step) {
      if (step == import_step::verified) {
        moved_it = c.move();
      }
    };
    const std::string failure = import_failure(above / "out", {}, hooks);
    if (moved_it) {
      EXPECT_EQ(failure, import_messages::moved_away);
      // The look-alike, wherever it is now, is as it was; the folder this run filled is gone.
      const std::filesystem::path look_alike_now = test::shows_as_link(above) ? look_alike : above;
      EXPECT_EQ(test::snapshot(look_alike_now), look_alike_before);
      EXPECT_TRUE(test::snapshot(c.ours).empty());
    } else {
      EXPECT_EQ(failure, "");  // the system kept the folder above in place
    }
    for (const auto& path : {above, look_alike, moved}) {
      test::remove_tree(path);
    }
  }
}

// A second import that starts while the first one has made its folder but not yet marked it
// (here: run from inside the first, right after its folder is made): one of the two completes,
// the other says "Cannot create import destination", and nothing is left behind.
TEST_F(import_foreign_test, two_imports_in_the_marker_birth_window_end_with_one_complete) {
  std::optional<std::string> second;
  const test::folder_made_hook hook([&](const std::filesystem::path& name) {
    if (name == unfinished.filename() && !second) {
      second = "running";
      second = import_failure(destination);
    }
  });
  const std::string first = import_failure(destination);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(std::vector<std::string>({first, *second}) ==
                    std::vector<std::string>({"", import_messages::cannot_create_destination}) ||
                std::vector<std::string>({first, *second}) ==
                    std::vector<std::string>({import_messages::cannot_create_destination, ""}),
            true)
      << "first: " << first << "\nsecond: " << *second;
  EXPECT_TRUE(std::filesystem::is_regular_file(destination / "readme.txt"));
  EXPECT_FALSE(std::filesystem::exists(destination / unfinished_marker_name));
  EXPECT_TRUE(gone(unfinished));
}

// A destination name longer than the volume takes is refused before anything is made, not after
// the whole disc was copied.
TEST_F(import_foreign_test, a_name_the_volume_cannot_hold_is_refused_before_anything_is_made) {
  const std::filesystem::path too_long = temp / "new" / std::string(256, 'n');
  const auto before = test::snapshot(temp.path());
  EXPECT_EQ(import_failure(too_long), std::string(import_messages::name_too_long) + ": \"" +
                                          platform::narrow_path(too_long) + "\"");
  EXPECT_EQ(test::snapshot(temp.path()), before);
}

}  // namespace
}  // namespace zorit
