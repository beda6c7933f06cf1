#include "import/import_disc.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "disc/messages.h"
#include "import/import_fixture.h"
#include "import/messages.h"
#include "platform/fault_seam.h"
#include "support/disc/god_writer.h"
#include "verify/messages.h"

namespace zorit {
namespace {

using test::import_fixture;

using import_messages::links_refused;
using import_messages::not_enough_space;

std::set<std::string> entries_below(const std::filesystem::path& root) {
  std::set<std::string> names;
  for (const auto& [name, kind] : test::snapshot(root)) {
    names.insert(name + (kind == "dir" ? "/" : ""));
  }
  return names;
}

// Every file of the disc, as list_files reports it, holds the disc's bytes in `folder`.
void expect_disc_files_in(const std::filesystem::path& image, const std::filesystem::path& folder) {
  const disc_image disc(image);
  for (const disc_file& file : list_files(disc)) {
    SCOPED_TRACE(file.path.string());
    const auto bytes = disc.read_extent(file.offset, file.size);
    EXPECT_EQ(test::read_file(folder / file.path), std::string(bytes.begin(), bytes.end()));
  }
}

using import_disc_test = import_fixture;

// A fault seam that answers the free-space query by calling `answer` with the folder asked about.
class free_space : public platform::fault_seam {
 public:
  explicit free_space(std::function<std::uint64_t(const std::filesystem::path& folder)> answer)
      : answer_(std::move(answer)), in_place_(*this) {}
  std::optional<std::uint64_t> available_space(const std::filesystem::path& folder) override {
    return answer_(folder);
  }

 private:
  std::function<std::uint64_t(const std::filesystem::path& folder)> answer_;
  platform::seam_in_place in_place_;
};

TEST_F(import_disc_test, copies_every_file_byte_for_byte_and_only_folders_that_hold_files) {
  test::image_builder builder = test::demo_disc_builder();
  builder.directory("empty_dir").directory("media/unused/deeper").file("media/only/zero.bin", {});
  write_image(builder);

  ASSERT_EQ(import_failure(destination), "");

  EXPECT_EQ(entries_below(destination),
            (std::set<std::string>{"data/", "data/level1.pak", "data/level2.pak", "data/sound/",
                                   "data/sound/empty.bin", "data/sound/music.bin", "default.xex",
                                   "media/", "media/intro.bik", "media/only/",
                                   "media/only/zero.bin", "readme.txt"}));
  expect_disc_files_in(image, destination);
  EXPECT_EQ(std::filesystem::file_size(destination / "data/sound/empty.bin"), 0u);
}

// A large file's whole aligned chunks go straight to the device where the volume takes direct
// writes, and its tail through the cache (from an image, copied inside the kernel where the
// system can); each route gives the disc's bytes, from an image and from a container alike.
TEST_F(import_disc_test, large_files_land_byte_for_byte_whichever_route_each_chunk_takes) {
  constexpr std::size_t mib = 1048576;
  test::image_builder builder = test::demo_disc_builder();
  builder.file("data/big.bin", 2 * mib + mib / 2 + 4097, test::pseudo_random_content(3))
      .file("data/direct_sized.bin", 256 * 1024, test::pseudo_random_content(4))
      .file("data/small.bin", test::pseudo_random_bytes(5, 1000));
  const test::built_image built = builder.build();
  built.write(image);
  const std::filesystem::path container = temp / "god/4D5307E6/00007000/0123ABCD";
  std::filesystem::create_directories(container.parent_path());
  test::write_god_container(built, container);

  for (const std::filesystem::path& source : {image, container}) {
    SCOPED_TRACE(source.string());
    const std::filesystem::path to = temp / "imported";
    ASSERT_EQ(test::outcome_of(
                  [&] { import_disc(source, to, {}, test::demo_executable_identity(), {}); }, ""),
              "");
    expect_disc_files_in(image, to);
    test::remove_tree(to);
  }
}

TEST_F(import_disc_test, reports_progress_before_each_file_and_after_each_chunk) {
  constexpr std::uint64_t mib = 1048576;
  test::image_builder builder;
  builder.file("default.xex", test::demo_executable())
      .file("a.bin", 2 * mib + mib / 2, test::pseudo_random_content(7))
      .file("b/empty.bin", {})
      .file("data/x", test::pseudo_random_bytes(8, 10))
      .file("z_empty", {});
  write_image(builder);
  const std::uint64_t total = 3 * mib + mib / 2 + 10;

  std::vector<std::string> events;
  const import_progress progress = [&](std::uint64_t done, std::uint64_t all) {
    events.push_back(std::to_string(done) + "/" + std::to_string(all));
    return true;
  };
  import_hooks hooks;
  hooks.file_started = [&](const std::filesystem::path& path) {
    events.push_back("file " + path.generic_string());
  };
  ASSERT_EQ(import_failure(destination, progress, hooks), "");

  const auto at = [&](std::uint64_t done) {
    return std::to_string(done) + "/" + std::to_string(total);
  };
  const std::uint64_t after_a = 2 * mib + mib / 2;
  EXPECT_EQ(events, (std::vector<std::string>{
                        "file a.bin",
                        at(0),
                        at(mib),
                        at(2 * mib),
                        at(after_a),
                        "file b/empty.bin",
                        at(after_a),
                        "file data/x",
                        at(after_a),
                        at(after_a + 10),
                        "file default.xex",
                        at(after_a + 10),
                        at(total),
                        "file z_empty",
                        at(total),
                    }));
  expect_disc_files_in(image, destination);
}

TEST_F(import_disc_test, a_stop_from_the_callback_removes_the_destination) {
  struct stop_case {
    const char* name;
    int stop_at_call;  // 1 is the first call, before any file
    bool throws;
    std::string expected;
  };
  const std::vector<stop_case> cases = {
      {"false on the first call", 1, false, import_messages::cancelled},
      {"false after a chunk", 3, false, import_messages::cancelled},
      {"false before a later file", 5, false, import_messages::cancelled},
      {"the callback raises", 4, true, "the callback's own failure"},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    const import_progress progress = [&](std::uint64_t, std::uint64_t) {
      if (++calls < c.stop_at_call) {
        return true;
      }
      if (c.throws) {
        throw std::runtime_error("the callback's own failure");
      }
      return false;
    };
    EXPECT_EQ(import_failure(destination, progress), c.expected);
    EXPECT_EQ(calls, c.stop_at_call);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(destination)));
    EXPECT_TRUE(std::filesystem::is_directory(temp.path()));
  }
}

TEST_F(import_disc_test, memory_exhaustion_in_the_callback_is_cleaned_up_and_passed_on) {
  int calls = 0;
  const import_progress progress = [&](std::uint64_t, std::uint64_t) -> bool {
    if (++calls == 2) {
      throw std::bad_alloc();
    }
    return true;
  };
  EXPECT_THROW(import_disc(image, destination, progress, test::demo_executable_identity()),
               std::bad_alloc);
  EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(import_disc_test, an_existing_destination_is_refused_and_left_alone) {
  std::filesystem::create_directories(temp / "folder/inner");
  test::write_file(temp / "folder/inner/theirs.txt", "theirs");
  test::write_file(temp / "file", "a file");
  for (const char* name : {"folder", "file"}) {
    SCOPED_TRACE(name);
    const auto before = test::snapshot(temp.path());
    EXPECT_EQ(import_failure(temp / name), import_messages::destination_exists);
    EXPECT_EQ(test::snapshot(temp.path()), before);
  }
}

TEST_F(import_disc_test, a_link_on_the_destination_path_is_refused_before_anything_is_created) {
  if (!links_work) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  std::filesystem::create_directories(temp / "real/games");
  ASSERT_TRUE(test::make_folder_link(temp / "real", temp / "link"));
  ASSERT_TRUE(test::make_folder_link(temp / "real/games", temp / "games_link"));
  for (const std::filesystem::path& to : {
           temp / "link/games/new",  // through a link above
           temp / "link/new/a/b",    // above missing levels
           temp / "games_link",      // the destination itself, to an empty folder
       }) {
    SCOPED_TRACE(to.string());
    const auto before = test::snapshot(temp.path());
    EXPECT_EQ(import_failure(to), links_refused);
    EXPECT_EQ(test::snapshot(temp.path()), before);
  }
}

TEST_F(import_disc_test, missing_ancestors_are_created_and_kept_after_a_failure) {
  const free_space none([](const std::filesystem::path&) { return std::uint64_t{0}; });
  EXPECT_EQ(import_failure(temp / "a/b/c/out"), not_enough_space);
  EXPECT_TRUE(std::filesystem::is_directory(temp / "a/b/c"));
  EXPECT_FALSE(std::filesystem::exists(temp / "a/b/c/out"));
}

TEST_F(import_disc_test, free_space_equal_to_the_total_passes_and_one_byte_less_fails) {
  std::uint64_t total = 0;
  for (const disc_file& file : list_files(disc_image(image))) {
    total += file.size;
  }
  for (const std::uint64_t available : {total, total - 1}) {
    SCOPED_TRACE(available);
    std::filesystem::path asked;
    std::string failure;
    {
      const free_space seam([&](const std::filesystem::path& folder) {
        asked = folder;
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        return available;
      });
      failure = import_failure(destination);
    }
    EXPECT_EQ(failure, available == total ? "" : not_enough_space);
    EXPECT_EQ(asked, unfinished);
    EXPECT_EQ(std::filesystem::exists(destination), available == total);
    std::filesystem::remove_all(destination);
  }
}

TEST_F(import_disc_test, a_bad_image_fails_with_its_own_error_before_the_destination_is_touched) {
  test::image_builder wrong_executable;
  test::bytes executable = test::demo_executable();
  executable[500] ^= 1;
  wrong_executable.file("default.xex", executable).file("data/a.bin", test::bytes{1});
  test::image_builder no_executable;
  no_executable.file("data/a.bin", test::bytes{1});

  struct bad_image {
    const char* name;
    std::function<void()> make;
    std::string expected;
  };
  const std::vector<bad_image> cases = {
      {"not a disc", [&] { test::write_file(image, std::string(70000, 'x')); },
       disc_messages::no_partition},
      {"wrong executable", [&] { write_image(wrong_executable); },
       verify_messages::unsupported_disc},
      {"no executable", [&] { write_image(no_executable); },
       verify_messages::no_executable_in_image},
      {"missing image", [&] { std::filesystem::remove(image); },
       "file_size: " + no_such_file() + ": \"" + image.string() + "\""},
  };
  std::filesystem::create_directories(temp / "existing");
  for (const bad_image& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const auto before = test::snapshot(temp.path());
    EXPECT_EQ(import_failure(temp / "existing"), c.expected);
    EXPECT_EQ(import_failure(temp / "new/out"), c.expected);
    EXPECT_EQ(test::snapshot(temp.path()), before);
  }
}

// The cancel query comes once, after the disc is verified and the destination checked, and
// before anything is created: a cancel there leaves no folder behind, parents included, and
// the copy's progress is never reported.
TEST_F(import_disc_test, a_cancel_before_the_destination_is_created_leaves_nothing) {
  std::filesystem::create_directories(temp / "existing");
  struct cancel_case {
    const char* name;
    bool disc;  // a good disc, or a file that holds none
    std::filesystem::path to;
    bool cancel;
    int asked;
    std::string expected;
  };
  const std::vector<cancel_case> cases = {
      {"cancelled", true, temp / "p/q/out", true, 1, import_messages::cancelled},
      {"not cancelled", true, temp / "p/q/out", false, 2, ""},
      {"not a disc", false, temp / "p/q/out", true, 0, disc_messages::no_partition},
      {"existing destination", true, temp / "existing", true, 0,
       import_messages::destination_exists},
      {"empty destination", true, "", true, 0, import_messages::destination_empty},
  };
  for (const cancel_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.disc) {
      write_image(test::demo_disc_builder());
    } else {
      test::write_file(image, std::string(70000, 'x'));
    }
    const auto before = test::snapshot(temp.path());
    int asked = 0;
    int progress_calls = 0;
    import_hooks hooks;
    hooks.cancelled = [&] {
      // First before anything is created, then once the copy is verified.
      EXPECT_EQ(std::filesystem::exists(temp / "p"), ++asked == 2);
      return c.cancel;
    };
    const import_progress progress = [&](std::uint64_t, std::uint64_t) {
      ++progress_calls;
      return true;
    };
    EXPECT_EQ(import_failure(c.to, progress, hooks), c.expected);
    EXPECT_EQ(asked, c.asked);
    if (c.expected.empty()) {
      expect_disc_files_in(image, c.to);
      std::filesystem::remove_all(temp / "p");
    } else {
      EXPECT_EQ(progress_calls, 0);
    }
    EXPECT_EQ(test::snapshot(temp.path()), before);
  }
}

TEST_F(import_disc_test, a_destination_with_a_trailing_separator_names_the_same_folder) {
  for (const std::string suffix : {"/", "//", "/."}) {
    SCOPED_TRACE(suffix);
    const std::filesystem::path typed = destination.string() + suffix;
    EXPECT_EQ(import_failure(typed), "");
    expect_disc_files_in(image, destination);
    std::filesystem::remove_all(destination);

    // After a failure the folder it created is removed like any other.
    EXPECT_EQ(import_failure(typed, [](std::uint64_t, std::uint64_t) { return false; }),
              import_messages::cancelled);
    EXPECT_FALSE(std::filesystem::exists(destination));
  }
}

TEST_F(import_disc_test, dot_dot_elements_are_folded_before_anything_is_created) {
  EXPECT_EQ(import_failure(temp / "missing/../out"), "");
  EXPECT_FALSE(std::filesystem::exists(temp / "missing"));
  expect_disc_files_in(image, destination);
}

TEST_F(import_disc_test, a_failing_final_check_removes_the_destination) {
  test::image_builder no_data;
  no_data.file("default.xex", test::demo_executable())
      .file("readme.txt", test::pseudo_random_bytes(9, 100))
      .directory("data");
  write_image(no_data);
  EXPECT_EQ(import_failure(destination), verify_messages::data_folder_missing);
  EXPECT_FALSE(std::filesystem::exists(destination));
}

}  // namespace
}  // namespace zorit
