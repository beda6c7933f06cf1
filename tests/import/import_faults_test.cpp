// The world changes while an import runs: the hooks run between chunks, so these tests swap
// links in, move folders away, cut the image short and fill the volume at chosen moments.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/sentence_error.h"
#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "import/import_disc.h"
#include "import/import_fixture.h"
#include "import/messages.h"
#include "platform/errors.h"
#include "platform/fault_seam.h"
#include "platform/folder_tree.h"
#include "platform/run_marker.h"
#include "support/host/conditions.h"
#include "support/host/files.h"
#include "support/host/host_command.h"
#include "support/host/links.h"
#include "support/host/probe.h"
#include "support/host/process.h"
#include "support/host/races.h"
#include "support/host/tree_snapshot.h"
#include "support/outcomes/file_system_message.h"
#include "support/seams/failing_reads.h"
#include "verify/messages.h"

namespace zorit {
namespace {

using import_messages::links_refused;

using test::folder_made_hook;

// A fault seam that answers every flush of a volume by calling `flush` and taking the error it
// returns as the system's answer; the system flushes when it returns none.
class volume_flushes : public platform::fault_seam {
 public:
  explicit volume_flushes(std::function<std::error_code()> flush)
      : flush_(std::move(flush)), in_place_(*this) {}
  std::error_code answer(platform::seam_call call, const std::filesystem::path&) override {
    return call == platform::seam_call::flush_volume ? flush_() : std::error_code{};
  }

 private:
  std::function<std::error_code()> flush_;
  platform::seam_in_place in_place_;
};

class import_faults_test : public test::import_fixture {
 protected:
  // Runs `change` once, right before the file `disc_path` (generic form) is started.
  import_hooks before_file(const std::string& disc_path, std::function<void()> change) {
    import_hooks hooks;
    hooks.file_started = [disc_path, change](const std::filesystem::path& path) {
      if (path.generic_string() == disc_path) {
        change();
      }
    };
    return hooks;
  }

  static bool gone(const std::filesystem::path& path) {
    return !std::filesystem::exists(std::filesystem::symlink_status(path));
  }

  // Writes an image holding the demo disc and the 8 MiB file data/big.bin, and mounts a new
  // volume of `size_bytes` for it on the folder "volume" (its unavailable() says why where none
  // can be mounted). It stays mounted until the test ends.
  const test::small_volume& big_disc_and_volume(std::uint64_t size_bytes) {
    test::image_builder big = test::demo_disc_builder();
    big.file("data/big.bin", 8 << 20, test::pseudo_random_content(11));
    write_image(big);
    std::filesystem::create_directory(temp / "volume");
    return volume_.emplace(temp / "volume", size_bytes);
  }

  // Writes `size` bytes of filler into a new file; stops quietly when the volume is full.
  static void fill(const std::filesystem::path& path, std::uint64_t size) {
    std::ofstream stream(path, std::ios::binary);
    const std::string chunk(65536, 'f');
    for (std::uint64_t left = size; left > 0 && stream;) {
      const std::uint64_t n = std::min<std::uint64_t>(left, chunk.size());
      stream.write(chunk.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }

 private:
  std::optional<test::small_volume> volume_;
};

// A link someone plants where the import works, at a chosen step: it is refused and never
// followed, and since no import makes a link, one inside the unfinished folder stays there as it
// is, with the folders that hold it, the marker gone and everything the import made removed; what
// it leads to stays as it is. The same on every system.
TEST_F(import_faults_test, a_planted_link_is_refused_and_left_as_it_is) {
  if (!links_work) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  const std::filesystem::path theirs = temp / "theirs";
  const std::filesystem::path moved = temp / "moved";
  const std::string whole_marker = "zorit_import unfinished import of \"out\"\n";
  struct plant_case {
    const char* name;
    const char* before;  // the disc file started right after the link is planted; null: the run
    std::function<bool()> plant;  // false: the system keeps the link from being planted
    const char* failure;
    const char* inside;  // the link's name inside the unfinished folder; null: at its name
  };
  const std::vector<plant_case> cases = {
      {"at a disc folder's name before it is made", "media/intro.bik",
       [&] { return test::make_folder_link(theirs, unfinished / "media"); }, links_refused,
       "media"},
      {"in place of a disc folder made", "data/level2.pak",
       [&] {
         std::error_code refused;
         std::filesystem::rename(unfinished / "data", moved, refused);
         // The system keeps a folder this run holds where it is (Windows, and wine).
         return !refused && test::make_folder_link(theirs, unfinished / "data");
       },
       links_refused, "data"},
      {"at the unfinished folder's own name", nullptr,
       [&] { return test::make_folder_link(theirs, unfinished); }, links_refused, nullptr},
      {"in the folder a dead run left, which the next run repairs", nullptr,
       [&] {
         std::filesystem::create_directories(unfinished);
         test::write_file(unfinished / unfinished_marker_name, whole_marker);
         return test::make_folder_link(theirs, unfinished / "data");
       },
       "", "data"},
  };
  for (const plant_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(theirs);
    test::write_file(theirs / "theirs.txt", "theirs");
    const auto theirs_before = test::snapshot(theirs);
    bool planted = true;
    if (c.before == nullptr) {
      ASSERT_TRUE(c.plant());
    }
    const std::string failure = import_failure(
        destination, {},
        before_file(c.before == nullptr ? "" : c.before, [&] { planted = c.plant(); }));
    if (!planted) {
      EXPECT_EQ(failure, "");
      EXPECT_TRUE(std::filesystem::is_regular_file(destination / "data/level2.pak"));
    } else if (c.inside != nullptr) {
      EXPECT_EQ(failure, foreign_left_in(unfinished));
      EXPECT_TRUE(gone(destination));
      EXPECT_EQ(entries_of(unfinished), std::vector<std::string>{c.inside});
    } else {
      EXPECT_EQ(failure, c.failure);
      EXPECT_TRUE(gone(destination));
      EXPECT_TRUE(test::shows_as_link(unfinished));
    }
    EXPECT_EQ(test::snapshot(theirs), theirs_before);
    // What was written before the folder moved away went with it.
    EXPECT_EQ(test::snapshot(moved).size(), std::filesystem::exists(moved) ? 1U : 0U);
    test::remove_tree(unfinished);
    test::remove_tree(destination);
    test::remove_tree(moved);
  }
}

TEST_F(import_faults_test, a_link_put_above_the_destination_stops_the_copy_and_the_removal) {
  if (!links_work) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  struct swap_case {
    const char* name;
    bool go_on;
    std::string expected;
  };
  const std::vector<swap_case> cases = {
      // The next target's check finds the link.
      {"copying on", true, links_refused},
      // Nothing is removed and the cancel is passed on unchanged: the link on the path makes
      // its resolved form differ.
      {"cancelled", false, import_messages::cancelled},
  };
  for (const swap_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path base = temp / (std::string("case-") + (c.go_on ? "on" : "off"));
    std::error_code refused;
    const import_hooks hooks = before_file("data/level2.pak", [&] {
      std::filesystem::rename(base / "real", base / "real2", refused);
      if (!refused) {
        ASSERT_TRUE(test::make_folder_link(base / "real2", base / "real"));
      }
    });
    const std::string failure = import_failure(
        base / "real/out",
        [&](std::uint64_t, std::uint64_t) {
          return c.go_on || !std::filesystem::exists(base / "real2");
        },
        hooks);
    if (refused) {
      // The system keeps the folders above a held one in place (Windows): no link could be
      // put there, and the import completes.
      EXPECT_EQ(failure, "");
      EXPECT_FALSE(std::filesystem::exists(unfinished_import_path(base / "real/out")));
      continue;
    }
    EXPECT_EQ(failure, c.expected);
    const std::filesystem::path filled = unfinished_import_path(base / "real2/out");
    EXPECT_TRUE(std::filesystem::is_regular_file(filled / "data/level1.pak"));
    EXPECT_FALSE(std::filesystem::exists(filled / "data/level2.pak"));
  }
}

TEST_F(import_faults_test, a_destination_that_vanished_is_not_recreated_and_nothing_is_removed) {
  struct vanish_case {
    const char* name;
    bool go_on;
    std::string expected;
  };
  const std::vector<vanish_case> cases = {
      {"then cancelled", false, import_messages::cancelled},
      {"then copying on", true,
       test::file_system_message(import_messages::create_directories_operation, no_such_file(),
                                 unfinished / "data")},
  };
  for (const vanish_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(temp / "beside");
    test::write_file(temp / "beside/file", "beside");
    if (!test::host_commands_available()) {
      GTEST_SKIP() << "Windows keeps the held destination from being removed";
    }
    // Removed from outside, as another program would. Under wine only the host can: wine
    // reports the removal of a held folder as done but removes it when the handle closes.
    test::process_result removal;
    const import_hooks hooks = before_file("data/level1.pak", [&] {
      removal = test::host_command("rm -r -- " + test::host_path(unfinished));
    });
    const std::string failure = import_failure(
        destination, [&](std::uint64_t, std::uint64_t) { return c.go_on; }, hooks);
    if (removal.exit_code != 0) {
      GTEST_SKIP() << "the system keeps an open folder from being removed: " << removal.err;
    }
    EXPECT_EQ(failure, c.expected);
    EXPECT_TRUE(gone(destination) && gone(unfinished));
    EXPECT_EQ(test::read_file(temp / "beside/file"), "beside");
  }
}

// The folder being filled is moved away mid-import and another put in its place: the import
// ends before it writes anything more, into either, and removes neither.
TEST_F(import_faults_test, a_replaced_destination_is_not_removed) {
  const std::filesystem::path moved = temp / "moved";
  std::error_code rename;
  const import_hooks hooks = before_file("data/level2.pak", [&] {
    std::filesystem::rename(unfinished, moved, rename);
    if (!rename) {
      std::filesystem::create_directory(unfinished);
      test::write_file(unfinished / "theirs.txt", "theirs");
    }
  });
  const std::string failure = import_failure(destination, {}, hooks);
  if (rename) {
    // The system keeps the folder this run holds where it is (Windows): nothing could take
    // its place, and the import completes.
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(gone(unfinished));
    return;
  }
  EXPECT_EQ(failure, import_messages::cannot_create_destination);
  EXPECT_EQ(test::snapshot(unfinished),
            (std::map<std::string, std::string>{{"theirs.txt", "file:theirs"}}));
  EXPECT_TRUE(gone(destination));
  // The folder this run made received the copy up to the swap, and nothing after it.
  EXPECT_TRUE(std::filesystem::is_regular_file(moved / "data/level1.pak"));
  EXPECT_FALSE(std::filesystem::exists(moved / "data/level2.pak"));
}

// A change inside the destination while the import runs ends it; what the import made goes, and
// an entry that someone else put there stays, alone in the folder, which then names the failure.
TEST_F(import_faults_test, changes_inside_the_destination_end_the_import) {
  struct change_case {
    const char* name;
    const char* before;
    std::function<bool()> change;  // false: not possible here
    const char* left;              // the entry put inside, which stays; null: none
  };
  const std::vector<change_case> cases = {
      {"image cut short", "data/level1.pak",
       [&] {
         std::filesystem::resize_file(image, 70000);
         return true;
       },
       nullptr},
      {"a file where a folder goes", "media/intro.bik",
       [&] {
         test::write_file(unfinished / "media", "in the way");
         return true;
       },
       "media"},
      {"the target already there", "readme.txt",
       [&] {
         test::write_file(unfinished / "readme.txt", "first");
         return true;
       },
       "readme.txt"},
      {"a dangling link as the target", "readme.txt",
       [&] { return test::make_folder_link(temp / "nowhere", unfinished / "readme.txt"); },
       "readme.txt"},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.name);
    write_image(test::demo_disc_builder());
    bool possible = true;
    const import_hooks hooks = before_file(c.before, [&] { possible = c.change(); });
    const std::string failure = import_failure(destination, {}, hooks);
    if (!possible) {
      continue;
    }
    EXPECT_TRUE(gone(destination));
    if (c.left == nullptr) {
      EXPECT_EQ(failure, import_messages::copy_failed);
      EXPECT_TRUE(gone(unfinished));
    } else {
      EXPECT_EQ(failure, foreign_left_in(unfinished));
      EXPECT_EQ(entries_of(unfinished), std::vector<std::string>{c.left});
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "nowhere"));
    test::remove_tree(unfinished);
  }
}

// An image cut short during the copy and a read that the system fails end the copy with the same
// sentence, and stay apart inside the tool by their cause.
TEST_F(import_faults_test, a_short_image_and_a_failed_read_fail_the_copy_alike_keeping_the_cause) {
  struct read_case {
    const char* name;
    bool system_fails;  // else the image is cut short
    std::error_code cause;
  };
  const std::vector<read_case> cases = {
      {"the image cut short", false, platform::errc::end_of_file},
      {"the system fails a read", true, std::make_error_code(std::errc::io_error)},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.name);
    write_image(test::demo_disc_builder());
    test::failing_reads seam(false);
    const import_hooks hooks = before_file("data/level1.pak", [&] {
      if (c.system_fails) {
        seam.failing = true;
      } else {
        std::filesystem::resize_file(image, 70000);
      }
    });
    try {
      import_disc(image, destination, {}, test::demo_executable_identity(), hooks);
      ADD_FAILURE() << "no failure";
    } catch (const sentence_error& failure) {
      EXPECT_STREQ(failure.what(), import_messages::copy_failed);
      EXPECT_EQ(failure.code(), c.cause);
    }
    EXPECT_TRUE(gone(destination) && gone(unfinished));
  }
}

TEST_F(import_faults_test, a_volume_without_room_for_the_disc_is_refused_up_front) {
  const test::small_volume& volume = big_disc_and_volume(4 << 20);
  if (!volume.unavailable().empty()) {
    GTEST_SKIP() << volume.unavailable();
  }
  EXPECT_EQ(import_failure(volume.root() / "out"), import_messages::not_enough_space);
  EXPECT_TRUE(test::snapshot(volume.root()).empty());
}

TEST_F(import_faults_test, a_volume_that_fills_up_during_the_copy_fails_it) {
  const test::small_volume& volume = big_disc_and_volume(16 << 20);
  if (!volume.unavailable().empty()) {
    GTEST_SKIP() << volume.unavailable();
  }
  const std::filesystem::path& volume_root = volume.root();
  // After the space check has passed, someone else takes all but 2 MiB.
  const import_hooks hooks = before_file("data/big.bin", [&] {
    fill(volume_root / "filler", std::filesystem::space(volume_root).available - (2 << 20));
  });
  EXPECT_EQ(import_failure(volume_root / "out", {}, hooks), import_messages::copy_failed);
  EXPECT_TRUE(gone(volume_root / "out"));
  EXPECT_TRUE(std::filesystem::is_regular_file(volume_root / "filler"));
}

TEST_F(import_faults_test, a_target_that_cannot_be_created_fails_its_write_or_its_close) {
  struct target_case {
    const char* name;
    test::bytes content;
    std::string expected;
  };
  const std::vector<target_case> cases = {
      {"non-empty file", test::bytes(10, 7), import_messages::copy_failed},
      {"empty file", {}, import_messages::cannot_finish_file},
  };
  for (const target_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path mount_point = temp / (std::string("volume-") + c.name);
    std::filesystem::create_directory(mount_point);
    const test::small_volume volume(mount_point, 16 << 20, 64);
    if (!volume.unavailable().empty()) {
      GTEST_SKIP() << volume.unavailable();
    }
    const std::filesystem::path& volume_root = volume.root();
    test::image_builder builder = test::demo_disc_builder();
    builder.file("aaa_target", c.content);
    write_image(builder);
    // Right before the target, the volume runs out of inodes: no new entry can be made.
    const import_hooks hooks = before_file("aaa_target", [&] {
      std::filesystem::create_directory(volume_root / "filler");
      for (int i = 0;; ++i) {
        std::ofstream stream(volume_root / "filler" / std::to_string(i));
        if (!stream) {
          break;
        }
      }
    });
    EXPECT_EQ(import_failure(volume_root / "out", {}, hooks), c.expected);
    EXPECT_TRUE(gone(volume_root / "out"));
  }
}

TEST_F(import_faults_test, a_mount_inside_stays_and_its_folder_names_the_failure) {
  if (test::on_windows()) {
    GTEST_SKIP() << "Windows shows a volume mounted on a folder as a reparse point, which the "
                    "removal keeps like any link; wine cannot mount one on a folder";
  }
  // Anything mounted inside the destination, another volume or a folder of the same volume
  // mounted again (which shows the same device number), is not the import's: its content is not
  // descended into, and it stays with the folder that holds it, whose sentence replaces the
  // failure that called the clean-up.
  std::filesystem::create_directories(temp / "theirs");
  test::write_file(temp / "theirs/theirs.txt", "theirs");
  struct mount_case {
    const char* name;
    std::function<std::string()> mount;  // the reason when it cannot be done here
  };
  std::optional<test::small_volume> volume;
  std::optional<test::bind_mount> bound;
  const std::vector<mount_case> cases = {
      {"another volume",
       [&] {
         volume.emplace(unfinished / "data", 1 << 20);
         if (volume->unavailable().empty()) {
           test::write_file(unfinished / "data/theirs.txt", "theirs");
         }
         return volume->unavailable();
       }},
      {"a folder of the same volume",
       [&] {
         bound.emplace(temp / "theirs", unfinished / "data");
         return bound->unavailable();
       }},
  };
  for (const mount_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> unavailable;
    const import_hooks hooks = before_file("data/level2.pak", [&] { unavailable = c.mount(); });
    const std::string failure = import_failure(
        destination, [&](std::uint64_t, std::uint64_t) { return !unavailable; }, hooks);
    if (!unavailable || !unavailable->empty()) {
      GTEST_SKIP() << unavailable.value_or("the hook did not run");
    }
    EXPECT_EQ(failure, foreign_left_in(unfinished));
    EXPECT_EQ(test::read_file(unfinished / "data/theirs.txt"), "theirs");
    EXPECT_FALSE(std::filesystem::exists(unfinished / "default.xex"));
    volume.reset();
    bound.reset();
    std::filesystem::remove_all(unfinished);
  }
  EXPECT_EQ(test::snapshot(temp / "theirs"),
            (std::map<std::string, std::string>{{"theirs.txt", "file:theirs"}}));
}

// Someone who may write the destination's parent (a shared folder without the sticky bit)
// moves the new destination away right after it was made and puts another folder in its place:
// that folder is neither written into nor, after a failure, emptied.
TEST_F(import_faults_test, a_folder_put_in_place_of_the_new_destination_is_left_alone) {
  std::filesystem::create_directories(temp / "elsewhere");
  const std::filesystem::path made = temp / "created-by-tool";
  for (const test::stand_in& c : test::stand_ins(temp / "elsewhere")) {
    SCOPED_TRACE(c.name);
    bool fired = false;
    test::swap_outcome swap;
    const folder_made_hook hook([&](const std::filesystem::path& name) {
      if (name == unfinished.filename()) {
        fired = true;
        swap = test::swap_for_stand_in(unfinished, made, c);
      }
    });
    const std::string failure = import_failure(destination);
    ASSERT_TRUE(fired);
    if (swap.held) {
      // Made and opened in one call (Windows): the import goes on in its own folder.
      EXPECT_EQ(failure, "");
      EXPECT_TRUE(std::filesystem::is_regular_file(destination / "default.xex"));
    } else if (swap.possible) {
      EXPECT_EQ(failure, c.link ? links_refused : import_messages::cannot_create_destination);
      EXPECT_EQ(test::snapshot(unfinished), swap.before);
      EXPECT_TRUE(std::filesystem::is_directory(made));
      EXPECT_TRUE(test::snapshot(made).empty());
    }
    std::filesystem::remove_all(unfinished);
    std::filesystem::remove_all(destination);
    std::filesystem::remove_all(made);
  }
  EXPECT_TRUE(test::snapshot(temp / "elsewhere").empty());
}

// The same below the destination: a folder swapped in for a disc folder just made is not
// written into, and since someone else's folder now stands inside the destination, the
// destination is left as it is rather than removed with their files.
TEST_F(import_faults_test, a_folder_put_in_place_of_a_new_disc_folder_is_left_alone) {
  const std::filesystem::path made = temp / "created-by-tool";
  bool fired = false;
  bool held = false;
  std::map<std::string, std::string> before;
  const folder_made_hook hook([&](const std::filesystem::path& name) {
    if (name == "data" && !fired) {
      fired = true;
      std::error_code refused;
      std::filesystem::rename(unfinished / "data", made, refused);
      if (refused) {
        held = true;  // the system keeps a folder this process holds where it is
        return;
      }
      std::filesystem::create_directories(unfinished / "data/inner");
      test::write_file(unfinished / "data/theirs.txt", "theirs");
      test::write_file(unfinished / "data/inner/deep.bin", "deep");
      before = test::snapshot(unfinished);
    }
  });
  const std::string failure = import_failure(destination);
  ASSERT_TRUE(fired);
  if (held) {
    // Made and opened in one call (Windows): the import goes on in its own folder.
    EXPECT_EQ(failure, "");
    return;
  }
  EXPECT_EQ(failure, foreign_left_in(unfinished));
  // The marker goes with the run, so that no later import takes the folder for a stale one of
  // its own and removes their files.
  before.erase(unfinished_marker_name);
  EXPECT_EQ(test::snapshot(unfinished), before);
  EXPECT_TRUE(test::snapshot(made).empty());
  EXPECT_EQ(import_failure(destination), import_messages::cannot_create_destination);
  EXPECT_EQ(test::snapshot(unfinished), before);
}

// A folder of the disc path, or the whole unfinished destination, exchanged in one step for a
// folder of someone else's, or a folder mounted over a disc folder, while the import runs: the
// import ends with the folder-creation failure, writes nothing more into either folder, and
// removes neither theirs nor the destination that now holds theirs.
TEST_F(import_faults_test, a_folder_exchanged_or_mounted_over_mid_import_ends_it_untouched) {
  struct swap_case {
    const char* name;
    bool at_end;               // at the end (copy verified) rather than before data/level2.pak
    std::filesystem::path at;  // relative to the unfinished folder; empty: the folder itself
    bool mount;                // mounted over rather than exchanged
  };
  const std::vector<swap_case> cases = {
      {"a disc folder exchanged", false, "data", false},
      {"the destination exchanged", false, {}, false},
      {"the destination exchanged at the end", true, {}, false},
      {"a disc folder exchanged at the end", true, "data", false},
      {"a disc folder mounted over", false, "data", true},
  };
  for (const swap_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path theirs = temp / "theirs";
    std::filesystem::create_directories(theirs);
    test::write_file(theirs / "theirs.txt", "theirs");
    const std::filesystem::path at = c.at.empty() ? unfinished : unfinished / c.at;
    std::optional<bool> done;
    std::optional<test::bind_mount> bound;
    const auto swap = [&] {
      if (c.mount) {
        bound.emplace(theirs, at);
        done = bound->unavailable().empty();
      } else {
        done = test::exchange_entries(at, theirs);
      }
    };
    import_hooks hooks = before_file("data/level2.pak", [&] {
      if (!c.at_end) {
        swap();
      }
    });
    if (c.at_end) {
      hooks.reached = [&](import_step step) {
        if (step == import_step::verified) {
          swap();
        }
      };
    }
    const std::string failure = import_failure(destination, {}, hooks);
    ASSERT_TRUE(done.has_value());
    if (!*done) {
      GTEST_SKIP() << "the system cannot exchange or mount folders here";
    }
    EXPECT_EQ(failure, c.at.empty() ? import_messages::cannot_create_destination
                                    : foreign_left_in(unfinished));
    EXPECT_EQ(test::snapshot(at),
              (std::map<std::string, std::string>{{"theirs.txt", "file:theirs"}}));
    EXPECT_TRUE(gone(destination));
    if (!c.mount && !c.at_end) {
      // What the import made went where the exchange put it, without the files after it.
      EXPECT_FALSE(std::filesystem::exists(theirs / "theirs.txt"));
      EXPECT_FALSE(
          std::filesystem::exists((c.at.empty() ? theirs / "data" : theirs) / "level2.pak"));
    }
    bound.reset();
    test::remove_tree(unfinished);
    test::remove_tree(theirs);
  }
}

// A folder carrying the unfinished name that nothing proves the tool's own, left by an import
// that died, is never removed: the import refuses to start instead.
TEST_F(import_faults_test, a_folder_of_the_unfinished_name_that_is_not_provably_ours_stays) {
  struct foreign_case {
    const char* name;
    std::function<bool()> make;  // false: not possible here
    std::string failure = import_messages::cannot_create_destination;
  };
  const std::vector<foreign_case> cases = {
      {"no marker", [] { return true; }},
      {"a marker of other content",
       [&] {
         test::write_file(unfinished / unfinished_marker_name, "mine\n");
         return true;
       }},
      {"a marker of another destination",
       [&] {
         test::write_file(unfinished / unfinished_marker_name,
                          "zorit_import unfinished import of \"other\"\n");
         return true;
       },
       std::string(import_messages::unfinished_of_another_destination) + ": \"" +
           platform::narrow_path(unfinished) + "\""},
      {"a marker of another user's",
       [&] {
         test::write_file(unfinished / unfinished_marker_name,
                          "zorit_import unfinished import of \"out\"\n");
         return test::give_to_another_user(unfinished / unfinished_marker_name);
       }},
      {"a marker that is a folder",
       [&] { return std::filesystem::create_directory(unfinished / unfinished_marker_name); }},
      {"a marker that is a link to one",
       [&] {
         test::write_file(temp / "elsewhere", "zorit_import unfinished import of \"out\"\n");
         return links_work &&
                test::make_symbolic_link(temp / "elsewhere", unfinished / unfinished_marker_name) &&
                test::shows_as_link(unfinished / unfinished_marker_name);
       }},
  };
  for (const foreign_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(unfinished);
    test::write_file(unfinished / "theirs.txt", "theirs");
    if (c.make()) {
      const auto before = test::snapshot(temp.path());
      EXPECT_EQ(import_failure(destination), c.failure);
      EXPECT_EQ(test::snapshot(temp.path()), before);
    }
    test::remove_tree(unfinished);
  }
}

// A disc folder exchanged for someone else's, or replaced by a link, in the last instant before
// the rename: the folders are proven again under the destination's name, so the import fails
// instead of calling a tree complete that is not the one it proved, and the folder goes back to
// the unfinished name, without its marker, holding only what was put in.
TEST_F(import_faults_test, a_disc_folder_swapped_right_before_the_rename_fails_the_import) {
  struct swap_case {
    const char* name;
    bool link;
  };
  for (const swap_case& c : {swap_case{"exchanged", false}, swap_case{"a link", true}}) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path theirs = temp / "theirs";
    std::filesystem::create_directories(theirs);
    test::write_file(theirs / "theirs.txt", "theirs");
    bool swapped = false;
    struct swapping_seam : platform::fault_seam {
      std::function<void()> swap;
      std::error_code answer(platform::seam_call call, const std::filesystem::path&) override {
        if (call == platform::seam_call::rename && swap) {
          std::exchange(swap, {})();
        }
        return {};
      }
    } seam;
    seam.swap = [&] {
      if (c.link) {
        test::remove_tree(unfinished / "data");
        swapped = links_work && test::make_symbolic_link(theirs, unfinished / "data");
      } else {
        swapped = test::exchange_entries(unfinished / "data", theirs);
      }
    };
    const platform::seam_in_place in_place(seam);
    const std::string failure = import_failure(destination);
    if (!swapped) {
      test::remove_tree(destination);
      test::remove_tree(theirs);
      continue;  // the system cannot exchange names or make links here
    }
    EXPECT_EQ(failure, foreign_left_in(unfinished));
    EXPECT_TRUE(gone(destination));
    if (c.link) {
      EXPECT_EQ(entries_of(unfinished), std::vector<std::string>{"data"});
      EXPECT_TRUE(test::shows_as_link(unfinished / "data"));
    } else {
      EXPECT_EQ(test::snapshot(unfinished),
                (std::map<std::string, std::string>{{"data", "dir"},
                                                    {"data/theirs.txt", "file:theirs"}}));
    }
    EXPECT_EQ(test::snapshot(theirs).count("theirs.txt"), c.link ? 1U : 0U);
    test::remove_tree(destination);
    test::remove_tree(unfinished);
    test::remove_tree(theirs);
  }
}

// What a run that died leaves under the unfinished name, in each state it can die in, and a
// stray marker left inside a destination that had already taken its name: the next import
// repairs it by itself, removing nothing that is not provably the tool's own.
TEST_F(import_faults_test, what_a_dead_run_leaves_is_repaired_by_the_next_import) {
  const std::string whole_marker = "zorit_import unfinished import of \"out\"\n";
  struct leftover_case {
    const char* name;
    std::map<std::string, std::string> unfinished;  // relative path -> content ("/" a folder)
    std::map<std::string, std::string> inside_destination;
    const char* failure;  // empty: completes
  };
  const std::vector<leftover_case> cases = {
      {"an empty folder", {{"", "/"}}, {}, ""},
      {"a marker being written, empty", {{unfinished_marker_name, ""}}, {}, ""},
      {"a marker being written, half",
       {{unfinished_marker_name, whole_marker.substr(0, 20)}},
       {},
       ""},
      {"a whole marker left alone by a removal", {{unfinished_marker_name, whole_marker}}, {}, ""},
      {"a half marker beside a file",
       {{unfinished_marker_name, whole_marker.substr(0, 20)}, {"theirs.txt", "theirs"}},
       {},
       import_messages::cannot_create_destination},
      {"a stray marker in a complete import",
       {},
       {{unfinished_marker_name, whole_marker}, {"default.xex", "x"}},
       import_messages::destination_exists},
      {"a marker of another destination in a folder of that name",
       {},
       {{unfinished_marker_name, "zorit_import unfinished import of \"other\"\n"}},
       import_messages::destination_exists},
  };
  const auto lay = [](const std::filesystem::path& folder,
                      const std::map<std::string, std::string>& entries) {
    for (const auto& [relative, content] : entries) {
      if (content == "/") {
        std::filesystem::create_directories(folder / relative);
      } else {
        std::filesystem::create_directories(folder);
        test::write_file(folder / relative, content);
      }
    }
  };
  for (const leftover_case& c : cases) {
    SCOPED_TRACE(c.name);
    lay(unfinished, c.unfinished);
    lay(destination, c.inside_destination);
    auto expected = test::snapshot(temp.path());
    const std::string failure = import_failure(destination);
    EXPECT_EQ(failure, c.failure);
    if (failure.empty()) {
      EXPECT_TRUE(gone(unfinished));
      EXPECT_TRUE(std::filesystem::is_regular_file(destination / "readme.txt"));
      EXPECT_FALSE(std::filesystem::exists(destination / unfinished_marker_name));
    } else {
      // Only the tool's own marker of this destination goes; everything else stays as it was.
      const std::string stray = destination.filename().string() + "/" + unfinished_marker_name;
      if (expected.count(stray) != 0 && expected[stray] == "file:" + whole_marker) {
        expected.erase(stray);
      }
      EXPECT_EQ(test::snapshot(temp.path()), expected);
    }
    test::remove_tree(unfinished);
    test::remove_tree(destination);
  }
}

// A destination name too long to take the unfinished suffix within a name's 255 characters still
// imports: the folder beside it takes a shortened name, told apart by a checksum of the whole.
TEST_F(import_faults_test, a_destination_name_of_any_valid_length_imports) {
  for (const std::size_t length :
       {std::size_t{200}, std::size_t{231}, std::size_t{232}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::filesystem::path long_destination = temp / std::string(length, 'n');
    const std::filesystem::path beside = unfinished_import_path(long_destination);
    EXPECT_LE(beside.filename().native().size(), 255U);
    EXPECT_EQ(import_failure(long_destination, {},
                             before_file("readme.txt",
                                         [&] {
                                           EXPECT_TRUE(std::filesystem::is_regular_file(
                                               beside / unfinished_marker_name));
                                         })),
              "");
    EXPECT_TRUE(std::filesystem::is_regular_file(long_destination / "readme.txt"));
    EXPECT_TRUE(gone(beside));
    test::remove_tree(long_destination);
  }
  // Two long names that share their first 222 characters get folders of their own.
  const std::string shared(240, 's');
  EXPECT_NE(unfinished_import_path(temp / (shared + "a")),
            unfinished_import_path(temp / (shared + "b")));
}

// Everything the import wrote reaches stable storage before the destination gets its name, and
// a flush that fails fails the import, which then removes what it made.
TEST_F(import_faults_test, the_copy_is_flushed_before_it_is_complete_and_a_failed_flush_fails_it) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing" : "flushing");
    int flushes = 0;
    std::string failure;
    {
      const volume_flushes seam([&] {
        ++flushes;
        EXPECT_FALSE(std::filesystem::exists(destination));
        EXPECT_TRUE(std::filesystem::is_regular_file(unfinished / "readme.txt"));
        return fails ? std::make_error_code(std::errc::io_error) : std::error_code{};
      });
      failure = import_failure(destination);
    }
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(failure, fails ? import_messages::cannot_finish_file : "");
    EXPECT_EQ(std::filesystem::exists(destination), !fails);
    EXPECT_TRUE(gone(unfinished));
    test::remove_tree(destination);
  }
}

// Opening a FIFO for reading waits for a writer, and reading it waits for data: an image that is
// a FIFO, or becomes one once opened, must never make the import wait. The test holds both ends
// of each FIFO, so a tool that opened one would fail instead of hanging.
TEST_F(import_faults_test, a_fifo_in_place_of_the_image_never_stalls_the_import) {
  const std::filesystem::path original = temp / "original.iso";
  std::filesystem::copy_file(image, original);
  {
    SCOPED_TRACE("a FIFO from the start");
    std::filesystem::rename(image, temp / "kept.iso");
    const test::held_fifo fifo(image);
    if (!fifo.unavailable().empty()) {
      GTEST_SKIP() << fifo.unavailable();
    }
    EXPECT_EQ(import_failure(destination),
              "file_size: " +
                  platform::system_error_text(std::make_error_code(std::errc::not_supported)) +
                  ": \"" + image.string() + "\"");
    EXPECT_FALSE(std::filesystem::exists(destination));
    std::filesystem::remove(image);
    std::filesystem::rename(temp / "kept.iso", image);
  }
  {
    SCOPED_TRACE("a FIFO put in place of the image once it is open");
    const test::held_fifo fifo(temp / "fifo");
    const import_hooks hooks =
        before_file("data/level1.pak", [&] { std::filesystem::rename(temp / "fifo", image); });
    EXPECT_EQ(import_failure(destination, {}, hooks), "");
    const disc_image disc(original);
    for (const disc_file& file : list_files(disc)) {
      SCOPED_TRACE(file.path.string());
      const auto bytes = disc.read_extent(file.offset, file.size);
      EXPECT_EQ(test::read_file(destination / file.path), std::string(bytes.begin(), bytes.end()));
    }
  }
}

// The clean-up holds a fixed number of open folders whatever the depth: a disc whose 400-deep
// folder chain was copied and which is then cancelled is removed whole under a limit of 64
// descriptors, set once the last chunk is written (the copy itself holds one per level).
TEST_F(import_faults_test, a_deep_destination_is_removed_under_a_low_descriptor_limit) {
  std::string deep;
  for (int i = 0; i < 400; ++i) {
    deep += "d/";
  }
  test::image_builder builder = test::demo_disc_builder();
  builder.file(deep + "file.bin", test::bytes{1});
  write_image(builder);
  std::optional<test::descriptor_limit> limit;
  const std::string failure =
      import_failure(destination, [&](std::uint64_t done, std::uint64_t total) {
        if (done < total) {
          return true;
        }
        limit.emplace(64);
        return false;
      });
  if (!limit->unavailable().empty()) {
    GTEST_SKIP() << limit->unavailable();
  }
  EXPECT_EQ(failure, import_messages::cancelled);
  EXPECT_TRUE(gone(unfinished));
  limit.reset();
}

// The copy too holds a fixed number of open folders whatever the depth: a disc whose only folder
// is a 400-deep chain, with no data folder beside default.xex, imported whole under a limit of 64
// descriptors, ends with its own verdict, and nothing is left.
TEST_F(import_faults_test, a_deep_disc_under_a_low_descriptor_limit_ends_with_its_verdict) {
  std::string deep;
  for (int i = 0; i < 400; ++i) {
    deep += "d/";
  }
  test::image_builder builder;
  builder.file("default.xex", test::demo_executable());
  builder.file(deep + "file.bin", test::bytes{1});
  write_image(builder);
  const test::limited_run run =
      test::run_under_descriptor_limit(64, [&] { return import_failure(destination); });
  if (!run.unavailable.empty()) {
    GTEST_SKIP() << run.unavailable;
  }
  EXPECT_EQ(run.result, verify_messages::data_folder_missing);
  EXPECT_TRUE(gone(destination) && gone(unfinished));
}

}  // namespace
}  // namespace zorit
