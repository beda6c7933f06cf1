#include "disc/disc_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_system_error.h"
#include "disc/messages.h"
#include "platform/errors.h"
#include "platform/path_queries.h"
#include "support/disc/image_builder.h"
#include "support/host/conditions.h"
#include "support/host/probe.h"
#include "support/host/temp_dir.h"
#include "support/outcomes/outcome.h"

namespace zorit {
namespace {

using test::bytes;
using test::encode_descriptor;
namespace message = disc_messages;

// Where the descriptor after a candidate offset ends: the smallest image that opens there.
constexpr std::uint64_t descriptor_end = descriptor_offset + volume_descriptor::encoded_size;
// The second candidate offset, for a descriptor after the first.
constexpr std::uint64_t second_descriptor = game_partition_offsets[1] + descriptor_offset;

std::string failure_of(const std::function<void()>& action) {
  return test::outcome_of(action, "no failure");
}

// The image in memory, where the test is about the format rather than the file.
disc_image open_in_memory(const test::built_image& built) {
  return disc_image(built.source());
}

std::string open_failure_in_memory(const test::built_image& built) {
  return failure_of([&] { open_in_memory(built); });
}

class disc_image_test : public ::testing::Test {
 protected:
  test::temp_dir dir;
  std::filesystem::path image_path = dir / "disc.iso";

  std::string open_failure() {
    return failure_of([&] { disc_image{image_path}; });
  }
};

TEST_F(disc_image_test, finds_the_partition_at_every_candidate_offset) {
  for (const std::uint64_t offset : game_partition_offsets) {
    SCOPED_TRACE(offset);
    auto built = test::image_builder().partition_offset(offset).file("a.bin", {1, 2, 3}).build();
    const disc_image image = open_in_memory(built);
    EXPECT_EQ(image.partition_base(), offset);
    EXPECT_EQ(image.image_size(), built.size());
    EXPECT_EQ(image.root_directory_sector(), built.root().sector);
    EXPECT_EQ(image.root_directory_size(), built.root().size);
  }
}

TEST_F(disc_image_test, tries_a_candidate_only_when_its_descriptor_fits_in_the_image) {
  for (const std::uint64_t offset : game_partition_offsets) {
    SCOPED_TRACE(offset);
    // An empty disc: the image ends right after the descriptor.
    test::built_image built = test::image_builder().partition_offset(offset).build();
    ASSERT_EQ(built.size(), offset + descriptor_end);
    EXPECT_EQ(open_in_memory(built).partition_base(), offset);

    built.resize(offset + descriptor_end - 1);
    EXPECT_EQ(open_failure_in_memory(built), message::no_partition);
  }
}

TEST_F(disc_image_test, an_image_of_exactly_one_descriptor_opens_at_offset_0) {
  test::built_image built = test::image_builder().build();
  built.patch(built.descriptor(), encode_descriptor(7, 0));
  const disc_image image = open_in_memory(built);
  EXPECT_EQ(image.image_size(), descriptor_end);
  EXPECT_EQ(image.partition_base(), 0u);
  EXPECT_EQ(image.root_directory_sector(), 7u);
  EXPECT_EQ(image.root_directory_size(), 0u);
}

TEST_F(disc_image_test, the_first_candidate_with_a_descriptor_wins) {
  // Good descriptors at the first two candidates: the first is taken, the second never looked
  // at.
  test::built_image built = test::image_builder().build();
  built.patch(second_descriptor, encode_descriptor(0x1234, 0x5678));
  const disc_image image = open_in_memory(built);
  EXPECT_EQ(image.partition_base(), 0u);
  EXPECT_EQ(image.root_directory_sector(), 0u);

  // A descriptor whose head differs in any byte is skipped, and the scan goes on.
  const std::uint64_t third = game_partition_offsets[2];
  for (std::size_t at = 0; at < volume_magic.size(); ++at) {
    SCOPED_TRACE(at);
    test::built_image skipped = test::image_builder().build();
    bytes bad = encode_descriptor(1, 2);
    bad[volume_descriptor::head_magic_at + at] ^= 0x20;  // upper case to lower case, '*' to '\n'
    skipped.patch(skipped.descriptor(), bad);
    skipped.patch(third + descriptor_offset, encode_descriptor(0x1234, 0x5678));
    const disc_image later = open_in_memory(skipped);
    EXPECT_EQ(later.partition_base(), third);
    EXPECT_EQ(later.root_directory_sector(), 0x1234u);
    EXPECT_EQ(later.root_directory_size(), 0x5678u);
  }
}

TEST_F(disc_image_test, a_lower_case_magic_is_no_descriptor) {
  test::built_image built = test::image_builder().build();
  const std::string lower = "microsoft*xbox*media";
  built.patch(built.descriptor() + volume_descriptor::head_magic_at,
              bytes(lower.begin(), lower.end()));
  EXPECT_EQ(open_failure_in_memory(built), message::no_partition);
}

TEST_F(disc_image_test, a_damaged_trailing_magic_stops_the_scan) {
  for (std::size_t at = volume_descriptor::tail_magic_at; at < volume_descriptor::encoded_size;
       ++at) {
    SCOPED_TRACE(at);
    test::built_image built = test::image_builder().file("a.bin", {1}).build();
    built.patch_u8(built.descriptor() + at, 'a');
    // A good descriptor further on changes nothing.
    built.patch(second_descriptor, encode_descriptor(0, 0));
    EXPECT_EQ(open_failure_in_memory(built), message::damaged_descriptor);
  }
}

TEST_F(disc_image_test, no_candidate_fits_in_a_short_file) {
  for (const std::uint64_t size : {std::uint64_t{0}, sector_size, descriptor_end - 1}) {
    SCOPED_TRACE(size);
    test::built_image built = test::image_builder().build();
    built.resize(size);
    built.write(image_path);
    EXPECT_EQ(open_failure(), message::no_partition);
    EXPECT_EQ(open_failure_in_memory(built), message::no_partition);
  }
}

TEST_F(disc_image_test, a_directory_has_no_partition) {
  image_path = dir.path();
  EXPECT_EQ(open_failure(), message::no_partition);
}

// Opening `path` fails with the size query's error for that path; returns the error's code.
std::error_code size_query_failure(const std::filesystem::path& path) {
  try {
    disc_image{path};
  } catch (const file_system_error& failure) {
    EXPECT_EQ(failure.operation(), disc_messages::open_operation);
    EXPECT_EQ(failure.path1(), path);
    EXPECT_EQ(std::string(failure.what()),
              "file_size: " + platform::system_error_text(failure.code()) + ": \"" +
                  platform::narrow_path(path) + "\"");
    return failure.code();
  }
  ADD_FAILURE() << "no failure";
  return {};
}

TEST_F(disc_image_test, a_missing_file_fails_its_size_query) {
  image_path = dir / "missing.iso";
  EXPECT_TRUE(size_query_failure(image_path));
  // The code is one of the not-found class.
  std::error_code error;
  EXPECT_EQ(platform::status(image_path, error), platform::entry_kind::absent);
  EXPECT_FALSE(error);
}

TEST_F(disc_image_test, read_extent_returns_exactly_the_bytes_asked_for) {
  test::built_image built = test::image_builder().file("a.bin", {1, 2, 3}).build();
  const disc_image image = open_in_memory(built);
  const auto& file = built.entry("a.bin");
  EXPECT_EQ(image.read_extent(file.data, 3), (bytes{1, 2, 3}));
  EXPECT_EQ(image.read_extent(file.data + 1, 1), (bytes{2}));
  EXPECT_EQ(image.read_extent(built.descriptor(), volume_descriptor::encoded_size),
            built.read(built.descriptor(), volume_descriptor::encoded_size));
  const auto size = image.image_size();
  EXPECT_EQ(image.read_extent(0, size).size(), size);
}

TEST_F(disc_image_test, read_extent_bounds) {
  const disc_image image = open_in_memory(test::image_builder().file("a.bin", {1, 2, 3}).build());
  const auto size = image.image_size();
  EXPECT_TRUE(image.read_extent(size, 0).empty());
  EXPECT_EQ(image.read_extent(size - 1, 1).size(), 1u);
  const std::pair<std::uint64_t, std::uint64_t> outside[] = {
      {size, 1},       {size + 1, 0},   {0, size + 1},   {size - 1, 2},
      {1, UINT64_MAX}, {UINT64_MAX, 1}, {UINT64_MAX, 0},
  };
  for (const auto& range : outside) {
    SCOPED_TRACE(std::to_string(range.first) + " " + std::to_string(range.second));
    EXPECT_EQ(failure_of([&] { image.read_extent(range.first, range.second); }),
              message::extent_outside_image);
  }
}

TEST_F(disc_image_test, read_extent_checks_the_size_taken_at_opening) {
  test::image_builder().file("a.bin", {1, 2, 3}).build().write(image_path);
  const disc_image image(image_path);
  const auto size = image.image_size();

  // A grown file: the bytes past the old end stay out of reach.
  std::filesystem::resize_file(image_path, size + 4096);
  EXPECT_EQ(failure_of([&] { image.read_extent(size, 1); }), message::extent_outside_image);

  // A shortened file: reads past its new end fail; zero-length reads still succeed.
  std::filesystem::resize_file(image_path, size - 1);
  EXPECT_EQ(failure_of([&] { image.read_extent(size - 1, 1); }), message::short_read);
  EXPECT_EQ(failure_of([&] { image.read_extent(size - 2, 2); }), message::short_read);
  EXPECT_EQ(image.read_extent(size - 2, 1).size(), 1u);
  EXPECT_TRUE(image.read_extent(size, 0).empty());

  // Emptied: every non-empty read fails, every empty one inside the bounds succeeds.
  std::filesystem::resize_file(image_path, 0);
  EXPECT_EQ(failure_of([&] { image.read_extent(0, 1); }), message::short_read);
  EXPECT_TRUE(image.read_extent(0, 0).empty());
  EXPECT_TRUE(image.read_extent(size, 0).empty());
  EXPECT_EQ(failure_of([&] { image.read_extent(size + 1, 0); }), message::extent_outside_image);
}

// The image is opened once: whatever happens to its path afterwards, the size and every byte
// come from the file that was opened, and nothing opens the path again.
TEST_F(disc_image_test, reads_come_from_the_file_opened_whatever_becomes_of_its_path) {
  const test::built_image built = test::image_builder().file("a.bin", {1, 2, 3}).build();
  built.write(image_path);
  const disc_image image(image_path);
  const auto& file = built.entry("a.bin");

  struct path_change {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<path_change> changes = {
      // Windows keeps an open file from being removed or replaced; that is no failure here.
      {"removed",
       [&] {
         std::error_code ignored;
         std::filesystem::remove(image_path, ignored);
       }},
      {"replaced by another image",
       [&] {
         test::image_builder().file("a.bin", {7, 7, 7}).build().write(dir / "other.iso");
         std::error_code ignored;
         std::filesystem::rename(dir / "other.iso", image_path, ignored);
       }},
  };
  for (const path_change& c : changes) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(image.read_extent(file.data, 3), (bytes{1, 2, 3}));
    EXPECT_EQ(image.read_extent(0, image.image_size()), built.read(0, built.size()));
  }
}

TEST_F(disc_image_test, a_fifo_put_in_place_of_the_open_image_is_never_opened) {
  const test::built_image built = test::image_builder().file("a.bin", {1, 2, 3}).build();
  built.write(image_path);
  const disc_image image(image_path);
  // A reader that opened the FIFO would wait for a writer for ever; the test holds both ends,
  // so such a reader would fail here instead of hanging.
  const test::held_fifo fifo(dir / "fifo");
  if (!fifo.unavailable().empty()) {
    GTEST_SKIP() << fifo.unavailable();
  }
  std::filesystem::rename(dir / "fifo", image_path);
  EXPECT_EQ(image.read_extent(built.entry("a.bin").data, 3), (bytes{1, 2, 3}));
  EXPECT_EQ(image.read_extent(0, image.image_size()), built.read(0, built.size()));
}

// A FIFO would block the first read (or, opened blocking, the opening itself) until someone
// writes; a device may never end. Neither is a disc image, and both are refused before any
// read, with the size query's error as for any path that names no regular file.
TEST_F(disc_image_test, anything_but_a_regular_file_or_a_folder_is_refused_at_once) {
  const test::held_fifo fifo(dir / "fifo");
  std::vector<std::filesystem::path> paths = {test::on_windows() ? "NUL" : "/dev/null"};
  if (fifo.unavailable().empty()) {
    paths.push_back(dir / "fifo");
  } else {
    std::cout << "FIFO not tried: " << fifo.unavailable() << "\n";
  }
  const std::error_code not_supported =
      test::on_windows() ? platform::system_error_code(50)  // ERROR_NOT_SUPPORTED
                         : std::make_error_code(std::errc::not_supported);
  for (const auto& path : paths) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(size_query_failure(path), not_supported);
  }
}

}  // namespace
}  // namespace zorit
