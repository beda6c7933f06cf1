#include "disc/disc_image.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/image_builder.h"
#include "support/temp_dir.h"

namespace zorit {
namespace {

using test::bytes;

std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "no failure";
}

class disc_image_test : public ::testing::Test {
 protected:
  test::temp_dir dir;
  std::filesystem::path image_path = dir / "disc.iso";
};

TEST_F(disc_image_test, finds_the_partition_at_every_candidate_offset) {
  for (const std::uint64_t offset : game_partition_offsets) {
    SCOPED_TRACE(offset);
    auto built = test::image_builder().partition_offset(offset).file("a.bin", {1, 2, 3}).build();
    built.write(image_path);
    const disc_image image(image_path);
    EXPECT_EQ(image.partition_base(), offset);
    EXPECT_EQ(image.image_size(), built.size());
    EXPECT_EQ(image.root_directory_sector(), built.root().sector);
    EXPECT_EQ(image.root_directory_size(), built.root().size);
  }
}

TEST_F(disc_image_test, a_damaged_trailing_magic_stops_the_scan) {
  auto built = test::image_builder().file("a.bin", {1}).build();
  built.patch_u8(built.descriptor() + 2047, 'a');
  built.write(image_path);
  EXPECT_EQ(failure_of([&] { disc_image{image_path}; }), "Damaged XDVDFS descriptor");
}

TEST_F(disc_image_test, read_extent_bounds) {
  test::image_builder().file("a.bin", {1, 2, 3}).build().write(image_path);
  const disc_image image(image_path);
  const auto size = image.image_size();
  EXPECT_TRUE(image.read_extent(size, 0).empty());
  EXPECT_EQ(failure_of([&] { image.read_extent(size, 1); }), "Disc extent outside image");
  EXPECT_EQ(failure_of([&] { image.read_extent(size + 1, 0); }), "Disc extent outside image");
  std::filesystem::resize_file(image_path, size - 1);
  EXPECT_EQ(failure_of([&] { image.read_extent(size - 1, 1); }), "Short disc read");
}

}  // namespace
}  // namespace zorit
