// The world changes while an import runs: the hooks run between chunks, so these tests swap
// links in, move folders away, cut the image short and fill the volume at chosen moments.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "import/import_disc.h"
#include "import/import_fixture.h"
#include "support/system.h"
#include "support/system_probe.h"

namespace zorit {
namespace {

constexpr const char* links_refused =
    "Import destination must not contain symbolic links or junctions";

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
};

TEST_F(import_faults_test, a_link_in_place_of_a_folder_inside_the_destination_is_never_followed) {
  if (!links_work) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  if (!test::opened_links_show_as_links()) {
    // The import still refuses the link by its path; the clean-up after it would empty the
    // sentinel through the link.
    GTEST_SKIP() << "a link opened as itself is opened as what it leads to here (wine ignores "
                    "FILE_FLAG_OPEN_REPARSE_POINT), so the clean-up cannot tell a link inside the "
                    "destination from a folder";
  }
  const import_hooks hooks = before_file("data/level2.pak", [&] {
    std::filesystem::rename(destination / "data", temp / "moved_data");
    ASSERT_TRUE(test::make_folder_link(sentinel / "inner", destination / "data"));
  });
  EXPECT_EQ(import_failure(destination, {}, hooks), links_refused);
  EXPECT_TRUE(gone(destination));
  // What was written before the swap moved away with its folder; the link's target (the
  // sentinel) is unchanged, as TearDown proves.
  EXPECT_EQ(test::snapshot(temp / "moved_data").size(), 1u);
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
      // Nothing is removed. On POSIX the cancel is passed on unchanged: the canonical form
      // differs. The Windows build's weakly_canonical (mingw's) resolves no link, so the clean-up
      // goes on to its check of the path, which refuses the link. (Windows itself keeps the
      // folders above a held one from being moved; wine lets them be.)
      {"cancelled", false, test::on_windows() ? links_refused : "Disc import cancelled"},
  };
  for (const swap_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path base = temp / (std::string("case-") + (c.go_on ? "on" : "off"));
    const import_hooks hooks = before_file("data/level2.pak", [&] {
      std::filesystem::rename(base / "real", base / "real2");
      ASSERT_TRUE(test::make_folder_link(base / "real2", base / "real"));
    });
    EXPECT_EQ(import_failure(
                  base / "real/out",
                  [&](std::uint64_t, std::uint64_t) {
                    return c.go_on || !std::filesystem::exists(base / "real2");
                  },
                  hooks),
              c.expected);
    EXPECT_TRUE(std::filesystem::is_regular_file(base / "real2/out/data/level1.pak"));
    EXPECT_FALSE(std::filesystem::exists(base / "real2/out/data/level2.pak"));
  }
}

TEST_F(import_faults_test, a_destination_that_vanished_is_not_recreated_and_nothing_is_removed) {
  struct vanish_case {
    const char* name;
    bool go_on;
    std::string expected;
  };
  const std::vector<vanish_case> cases = {
      {"then cancelled", false, "Disc import cancelled"},
      {"then copying on", true,
       "create_directories: " + no_such_file() + ": \"" + (destination / "data").string() + "\""},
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
      removal = test::host_command("rmdir -- " + test::host_path(destination));
    });
    const std::string failure = import_failure(
        destination, [&](std::uint64_t, std::uint64_t) { return c.go_on; }, hooks);
    if (removal.exit_code != 0) {
      GTEST_SKIP() << "the system keeps an open folder from being removed: " << removal.err;
    }
    EXPECT_EQ(failure, c.expected);
    EXPECT_TRUE(gone(destination));
    EXPECT_EQ(test::read_file(temp / "beside/file"), "beside");
  }
}

TEST_F(import_faults_test, a_replaced_destination_is_not_removed) {
  const std::filesystem::path moved = temp / "moved";
  std::error_code rename;
  const import_hooks hooks = before_file("data/level2.pak", [&] {
    std::filesystem::rename(destination, moved, rename);
    if (!rename) {
      std::filesystem::create_directory(destination);
      test::write_file(destination / "theirs.txt", "theirs");
    }
  });
  int calls = 0;
  const std::string failure = import_failure(
      destination, [&](std::uint64_t, std::uint64_t) { return ++calls < 4; }, hooks);
  if (rename) {
    GTEST_SKIP() << "the system keeps an open folder from being moved: " << rename.message();
  }
  if (test::on_windows()) {
    GTEST_SKIP() << "Windows keeps the held destination from being moved and names new entries "
                    "through its path; wine moved it, so the copy went on into the folder put in "
                    "its place";
  }
  EXPECT_EQ(failure, "Disc import cancelled");
  EXPECT_EQ(test::snapshot(destination),
            (std::map<std::string, std::string>{{"theirs.txt", "file:theirs"}}));
  // The folder this run made went on receiving the copy until the cancel, wherever it is now.
  EXPECT_TRUE(std::filesystem::is_regular_file(moved / "data/level1.pak"));
  EXPECT_TRUE(std::filesystem::is_regular_file(moved / "data/level2.pak"));
}

TEST_F(import_faults_test, changes_inside_the_destination_end_the_import_and_remove_it) {
  struct change_case {
    const char* name;
    const char* before;
    std::function<bool()> change;  // false: not possible here
    std::string expected;
  };
  const std::vector<change_case> cases = {
      {"image cut short", "data/level1.pak",
       [&] {
         std::filesystem::resize_file(image, 70000);
         return true;
       },
       "Disc copy failed"},
      {"a file where a folder goes", "media/intro.bik",
       [&] {
         test::write_file(destination / "media", "in the way");
         return true;
       },
       "create_directories: Not a directory: \"" + (destination / "media").string() + "\""},
      {"the target already there", "readme.txt",
       [&] {
         test::write_file(destination / "readme.txt", "first");
         return true;
       },
       "Import file already exists"},
      {"a dangling link as the target", "readme.txt",
       [&] { return test::make_folder_link(temp / "nowhere", destination / "readme.txt"); },
       links_refused},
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
    if (std::string(c.name) == "a file where a folder goes" &&
        std::filesystem::path::preferred_separator == '\\') {
      // Windows names that failure with its own code.
      EXPECT_TRUE(failure.starts_with("create_directories: ")) << failure;
    } else {
      EXPECT_EQ(failure, c.expected);
    }
    EXPECT_TRUE(gone(destination));
    EXPECT_FALSE(std::filesystem::exists(temp / "nowhere"));
  }
}

TEST_F(import_faults_test, a_volume_without_room_for_the_disc_is_refused_up_front) {
  std::filesystem::create_directory(temp / "volume");
  const test::small_volume volume(temp / "volume", 4 << 20);
  if (!volume.unavailable().empty()) {
    GTEST_SKIP() << volume.unavailable();
  }
  const std::filesystem::path& volume_root = volume.root();
  test::image_builder big = test::demo_disc_builder();
  big.file("data/big.bin", 8 << 20, test::pseudo_random_content(11));
  write_image(big);
  EXPECT_EQ(import_failure(volume_root / "out"),
            "Not enough free space to import the disc (about 5.8 GB required)");
  EXPECT_TRUE(test::snapshot(volume_root).empty());
}

TEST_F(import_faults_test, a_volume_that_fills_up_during_the_copy_fails_it) {
  std::filesystem::create_directory(temp / "volume");
  const test::small_volume volume(temp / "volume", 16 << 20);
  if (!volume.unavailable().empty()) {
    GTEST_SKIP() << volume.unavailable();
  }
  const std::filesystem::path& volume_root = volume.root();
  test::image_builder big = test::demo_disc_builder();
  big.file("data/big.bin", 8 << 20, test::pseudo_random_content(11));
  write_image(big);
  // After the space check has passed, someone else takes all but 2 MiB.
  const import_hooks hooks = before_file("data/big.bin", [&] {
    fill(volume_root / "filler", std::filesystem::space(volume_root).available - (2 << 20));
  });
  EXPECT_EQ(import_failure(volume_root / "out", {}, hooks), "Disc copy failed");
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
      {"non-empty file", test::bytes(10, 7), "Disc copy failed"},
      {"empty file", {}, "Cannot finish writing imported file"},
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

TEST_F(import_faults_test, a_failing_removal_replaces_the_failure_that_caused_it) {
  if (test::on_windows()) {
    GTEST_SKIP() << "Windows shows a volume mounted on a folder as a reparse point, which the "
                    "removal deletes as itself (unmounting it) instead of failing; wine opens "
                    "such a folder as a plain one and the removal would enter it";
  }
  std::optional<test::small_volume> volume;
  const import_hooks hooks = before_file("data/level2.pak", [&] {
    // Another volume mounted inside the destination cannot be removed with it.
    volume.emplace(destination / "data", 1 << 20);
    if (volume->unavailable().empty()) {
      test::write_file(destination / "data/theirs.txt", "theirs");
    }
  });
  const std::string failure = import_failure(
      destination, [&](std::uint64_t, std::uint64_t) { return !volume; }, hooks);
  if (!volume || !volume->unavailable().empty()) {
    GTEST_SKIP() << (volume ? volume->unavailable() : "the hook did not run");
  }
  EXPECT_EQ(failure, "remove_all: Device or resource busy: \"" + destination.string() + "\"");
  // The mounted volume's content was not descended into.
  EXPECT_EQ(test::read_file(destination / "data/theirs.txt"), "theirs");
  volume.reset();
}

}  // namespace
}  // namespace zorit
