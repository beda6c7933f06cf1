#include "disc/directory_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "disc/messages.h"
#include "support/disc/image_builder.h"
#include "support/disc/walk_shapes.h"
#include "support/host/temp_dir.h"
#include "support/outcomes/outcome.h"

namespace zorit {
namespace {

namespace message = disc_messages;

// What walking each shape gives: "listed" or the exact message of the failure.
const std::map<std::string, std::string> expected_outcomes = {
    {"mixed_balanced_filler_0", "listed"},
    {"mixed_balanced_filler_ff", "listed"},
    {"mixed_right_list_filler_0", "listed"},
    {"mixed_right_list_filler_ff", "listed"},
    {"mixed_left_list_filler_0", "listed"},
    {"mixed_left_list_filler_ff", "listed"},
    {"partition_at_0", "listed"},
    {"partition_at_fb20", "listed"},
    {"partition_at_20600", "listed"},
    {"partition_at_2080000", "listed"},
    {"partition_at_fd90000", "listed"},
    {"sort_order", "listed"},
    {"empty_root", "listed"},
    {"root_size_1", message::invalid_directory_size},
    {"root_size_13", message::invalid_directory_size},
    {"root_size_over_max", message::invalid_directory_size},
    {"root_size_14", message::invalid_entry_length},
    {"root_size_max", "listed"},
    {"subdirectory_size_13", message::invalid_directory_size},
    {"root_extent_past_image_end", message::extent_outside_image},
    {"node_cycle", message::node_cycle},
    {"node_points_at_itself", message::node_cycle},
    {"node_shared_by_two_parents", message::node_cycle},
    {"node_past_extent_end", message::invalid_node},
    {"node_at_size_minus_13", message::invalid_node},
    {"node_at_size_minus_14", message::invalid_entry_length},
    {"name_ends_at_extent_end", "listed"},
    {"farthest_node_ends_extent", "listed"},
    {"farthest_node_in_larger_extent", "listed"},
    {"name_length_0", message::invalid_entry_length},
    {"extent_of_ff", message::unsafe_name},
    {"extent_of_00", message::invalid_entry_length},
    {"reserved_name", message::reserved_name},
    {"trailing_dot_name", message::invalid_name},
    {"dot_dot_directory", message::invalid_name},
    {"backslash_in_name", message::unsafe_name},
    {"control_character_in_name", message::unsafe_name},
    {"names_differ_in_case", message::duplicate_entry},
    {"same_name_twice", message::duplicate_entry},
    {"file_and_directory_of_one_name", message::duplicate_entry},
    {"file_and_directory_differ_in_case", message::duplicate_entry},
    {"same_name_in_two_directories", "listed"},
    {"directory_at_root_sector", message::directory_cycle},
    {"directory_at_parent_sector", message::directory_cycle},
    {"directories_share_sector", message::directory_cycle},
    {"empty_directories_share_root_sector", "listed"},
    {"invalid_size_at_root_sector", message::invalid_directory_size},
    {"file_ends_at_image_end", "listed"},
    {"file_ends_past_image_end", message::entry_outside_image},
    {"empty_file_at_image_end", "listed"},
    {"empty_file_past_image_end", message::entry_outside_image},
    {"file_at_last_sector_number", message::entry_outside_image},
    {"directory_extent_past_image_end", message::entry_outside_image},
    {"empty_directory_past_image_end", message::entry_outside_image},
    {"overlapping_files", "listed"},
    {"duplicate_before_image_bounds", message::duplicate_entry},
    {"right_subtree_before_left", message::invalid_name},
    {"whole_extent_before_subdirectories", message::invalid_name},
    {"subdirectories_last_in_first_out", message::invalid_name},
    {"longest_path", "listed"},
    {"path_too_long", message::path_too_long},
    {"entries_at_cap", "listed"},
    {"entries_over_cap", message::too_many_entries},
};

// A disc path as the walk returns it: components joined by the platform's separator.
std::filesystem::path disc_path(const std::string& generic) {
  std::filesystem::path::string_type native;
  for (const char c : generic) {
    native.push_back(c == '/' ? std::filesystem::path::preferred_separator
                              : static_cast<std::filesystem::path::value_type>(c));
  }
  return std::filesystem::path(native);
}

class directory_walk_test : public ::testing::Test {
 protected:
  // The image in memory: the walk reads only through its byte source.
  static disc_image open(const test::built_image& built) { return disc_image(built.source()); }
  disc_image open(const std::string& shape) { return open(test::find_walk_shape(shape).build()); }

  std::string outcome(const std::string& shape) {
    return test::outcome_of([&] { list_files(open(shape)); }, "listed");
  }

  // Every listed file: its path as the builder wrote it, its offset and size from the builder.
  static void expect_builder_files(const std::vector<disc_file>& files,
                                   const test::built_image& built,
                                   const std::vector<std::string>& paths) {
    ASSERT_EQ(files.size(), paths.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      EXPECT_EQ(files[i].path.native(), disc_path(paths[i]).native());
      EXPECT_EQ(files[i].offset, built.entry(paths[i]).data);
      EXPECT_EQ(files[i].size, built.entry(paths[i]).size);
    }
  }
};

TEST_F(directory_walk_test, every_shape_is_listed_or_refused_with_its_message) {
  std::set<std::string> shapes;
  for (const test::walk_shape& shape : test::walk_shapes()) {
    SCOPED_TRACE(shape.name);
    shapes.insert(shape.name);
    const auto expected = expected_outcomes.find(shape.name);
    ASSERT_NE(expected, expected_outcomes.end()) << "no expected outcome for this shape";
    EXPECT_EQ(outcome(shape.name), expected->second);
  }
  for (const auto& [name, message] : expected_outcomes) {
    EXPECT_TRUE(shapes.count(name)) << "no shape named " << name;
  }
}

// The mixed tree's files in path order, as "/"-separated paths.
const std::vector<std::string> mixed_tree_files = [] {
  std::vector<std::string> paths = {"B.bin",      "a/x.bin",         "a.bin",
                                    "a.txt",      "data/level1.pak", "data/sound/empty.bin",
                                    "default.xex"};
  for (std::size_t i = 0; i < 80; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "many/entry%05zu", i);
    paths.push_back(name + std::string(i % 37, 'x') + ".dat");
  }
  paths.push_back("readme.txt");
  return paths;
}();

TEST_F(directory_walk_test, every_node_layout_and_filler_gives_the_same_list) {
  for (const char* shape :
       {"mixed_balanced_filler_0", "mixed_balanced_filler_ff", "mixed_right_list_filler_0",
        "mixed_right_list_filler_ff", "mixed_left_list_filler_0", "mixed_left_list_filler_ff"}) {
    SCOPED_TRACE(shape);
    const test::built_image built = test::find_walk_shape(shape).build();
    expect_builder_files(list_files(open(built)), built, mixed_tree_files);
  }
}

TEST_F(directory_walk_test, offsets_include_every_partition_offset) {
  for (const std::uint64_t offset : game_partition_offsets) {
    SCOPED_TRACE(offset);
    const test::built_image built = test::mixed_tree().partition_offset(offset).build();
    const disc_image image = open(built);
    ASSERT_EQ(image.partition_base(), offset);
    const auto files = list_files(image);
    expect_builder_files(files, built, mixed_tree_files);
    // The offsets lead to the files' own bytes.
    const auto& readme = files.back();
    const auto content = image.read_extent(readme.offset, readme.size);
    EXPECT_EQ(std::string(content.begin(), content.end()), "read me\n");
  }
}

TEST_F(directory_walk_test, sorts_component_by_component_with_case) {
  const auto files = list_files(open("sort_order"));
  std::vector<std::filesystem::path::string_type> paths;
  for (const disc_file& file : files) {
    paths.push_back(file.path.native());
  }
  const std::vector<std::filesystem::path::string_type> expected = {
      disc_path("B.bin").native(), disc_path("a/x.bin").native(), disc_path("a.bin").native(),
      disc_path("a.txt").native()};
  EXPECT_EQ(paths, expected);
}

TEST_F(directory_walk_test, a_separator_sorts_before_every_character) {
  // ' ', '!', '-' and '.' all sort below '/', so sorting whole paths as strings would put
  // "dir a/z.bin", "dir!", "dir-old.bin" and "dir.bin" before the files inside "dir".
  test::image_builder builder;
  for (const char* path : {"dir-old.bin", "dir.bin", "dir/x.bin", "dir/sub/y.bin", "dir!",
                           "dir a/z.bin", "dirz", "di", "d/e/f/g.bin"}) {
    builder.file(path, {1});
  }
  const auto files = list_files(open(builder.build()));
  std::vector<std::filesystem::path::string_type> paths;
  for (const disc_file& file : files) {
    paths.push_back(file.path.native());
  }
  std::vector<std::filesystem::path::string_type> expected;
  for (const char* path : {"d/e/f/g.bin", "di", "dir/sub/y.bin", "dir/x.bin", "dir a/z.bin", "dir!",
                           "dir-old.bin", "dir.bin", "dirz"}) {
    expected.push_back(disc_path(path).native());
  }
  EXPECT_EQ(paths, expected);
}

TEST_F(directory_walk_test, entries_may_end_exactly_at_the_image_end) {
  {
    SCOPED_TRACE("file_ends_at_image_end");
    const test::built_image built = test::find_walk_shape("file_ends_at_image_end").build();
    const disc_image image = open(built);
    const auto files = list_files(image);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].offset + files[0].size, image.image_size());
    EXPECT_EQ(files[0].size, 3000u);
  }
  {
    SCOPED_TRACE("empty_file_at_image_end");
    const disc_image image = open("empty_file_at_image_end");
    const auto files = list_files(image);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].path.native(), disc_path("z.bin").native());
    EXPECT_EQ(files[1].offset, image.image_size());
    EXPECT_EQ(files[1].size, 0u);
  }
}

TEST_F(directory_walk_test, lists_what_the_well_formed_hostile_shapes_hold) {
  struct listed {
    const char* shape;
    std::vector<std::string> paths;
  };
  const std::string longest = std::string(255, 'a') + "/" + std::string(255, 'b') + "/" +
                              std::string(255, 'c') + "/" + std::string(254, 'd') + "/e";
  const listed cases[] = {
      {"empty_root", {}},
      {"same_name_in_two_directories", {"a/x.bin", "b/x.bin"}},
      {"empty_directories_share_root_sector", {"x.bin"}},
      {"longest_path", {longest}},
  };
  for (const listed& c : cases) {
    SCOPED_TRACE(c.shape);
    const test::built_image built = test::find_walk_shape(c.shape).build();
    expect_builder_files(list_files(open(built)), built, c.paths);
  }
  {
    SCOPED_TRACE("overlapping_files");
    const test::built_image built = test::find_walk_shape("overlapping_files").build();
    const auto files = list_files(open(built));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].offset, built.entry("a.bin").data);
    EXPECT_EQ(files[1].offset, built.entry("a.bin").data + sector_size);  // inside a.bin's data
    EXPECT_EQ(files[1].size, 100u);
  }
  {
    SCOPED_TRACE("name_ends_at_extent_end");
    const auto files = list_files(open("name_ends_at_extent_end"));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path.native(), disc_path("a").native());
    EXPECT_EQ(files[1].path.native(), disc_path("b").native());
  }
  {
    SCOPED_TRACE("root_size_max");
    const disc_image image = open("root_size_max");
    EXPECT_EQ(image.root_directory_size(), max_directory_size);
    const auto files = list_files(image);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path.native(), disc_path("a.bin").native());
  }
}

TEST_F(directory_walk_test, a_disc_may_hold_exactly_the_most_entries) {
  // 100 directories and 99,900 files: the directories count, the root does not.
  const auto files = list_files(open("entries_at_cap"));
  EXPECT_EQ(files.size(), 99900u);
  EXPECT_EQ(files.front().path.native(), disc_path("dir00000/file00000.bin").native());
  EXPECT_EQ(files.back().path.native(), disc_path("dir00099/file99899.bin").native());
}

TEST_F(directory_walk_test, a_file_shortened_after_opening_fails_the_directory_read) {
  const test::temp_dir dir;
  const std::filesystem::path image_path = dir / "disc.iso";
  const test::built_image built = test::image_builder().file("d/x.bin", {1}).build();
  built.write(image_path);
  const disc_image image(image_path);
  std::filesystem::resize_file(image_path, built.entry("d").data + 1);
  EXPECT_EQ(test::outcome_of([&] { list_files(image); }, "listed"), message::short_read);
}

TEST(entry_key, joins_with_slashes_and_folds_ascii_letters_only) {
  EXPECT_EQ(entry_key(disc_path("Data/Sound/Music.BIN")), "data/sound/music.bin");
  EXPECT_EQ(entry_key(disc_path("DEFAULT.XEX")), "default.xex");
  EXPECT_EQ(entry_key(disc_path("[@]`{~}.Z")), "[@]`{~}.z");
}

}  // namespace
}  // namespace zorit
