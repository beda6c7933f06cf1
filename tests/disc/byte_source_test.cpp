#include "disc/byte_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "disc/disc_image.h"
#include "disc/file_list.h"
#include "support/image_builder.h"
#include "support/outcome.h"
#include "support/temp_dir.h"

namespace zorit {
namespace {

using test::bytes;

std::string read_failure(const byte_source& source, std::uint64_t offset, std::size_t length) {
  return test::outcome_of(
      [&] {
        bytes out(length);
        source.read(offset, out);
      },
      "no failure");
}

TEST(byte_source, an_image_in_memory_reads_like_the_same_image_in_a_file) {
  test::temp_dir dir;
  const auto built = test::image_builder()
                         .partition_offset(0xFB20)
                         .file("a.bin", {1, 2, 3})
                         .file("sub/b.bin", test::pseudo_random_bytes(7, 5000))
                         .build();
  built.write(dir / "disc.iso");

  const disc_image from_file(dir / "disc.iso");
  const disc_image from_memory(std::make_unique<memory_source>(built.to_bytes()), "memory");
  EXPECT_EQ(from_memory.image_size(), from_file.image_size());
  EXPECT_EQ(from_memory.partition_base(), from_file.partition_base());
  EXPECT_EQ(from_memory.source().file(), nullptr);
  ASSERT_NE(from_file.source().file(), nullptr);

  const auto files = list_files(from_memory);
  ASSERT_EQ(files.size(), 2u);
  for (const disc_file& file : files) {
    EXPECT_EQ(from_memory.read_extent(file.offset, file.size),
              from_file.read_extent(file.offset, file.size));
  }
}

TEST(byte_source, memory_refuses_reads_past_its_end) {
  const memory_source source(bytes{1, 2, 3, 4});
  bytes out(2);
  source.read(2, out);
  EXPECT_EQ(out, (bytes{3, 4}));
  EXPECT_EQ(read_failure(source, 3, 2), "Short disc read");
  EXPECT_EQ(read_failure(source, 5, 0), "Short disc read");
  EXPECT_EQ(read_failure(source, 4, 0), "no failure");
  EXPECT_EQ(read_failure(source, ~0ull, 2), "Short disc read");
}

}  // namespace
}  // namespace zorit
