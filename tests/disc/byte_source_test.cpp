#include "disc/byte_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "disc/disc_image.h"
#include "disc/file_list.h"
#include "disc/messages.h"
#include "support/disc/image_builder.h"
#include "support/host/temp_dir.h"
#include "support/outcome.h"

namespace zorit {
namespace {

namespace message = disc_messages;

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
                         .partition_offset(game_partition_offsets[1])
                         .file("a.bin", {1, 2, 3})
                         .file("sub/b.bin", test::pseudo_random_bytes(7, 5000))
                         .build();
  built.write(dir / "disc.iso");

  const disc_image from_file(dir / "disc.iso");
  ASSERT_NE(from_file.source().file(), nullptr);
  const auto file_list = list_files(from_file);
  ASSERT_EQ(file_list.size(), 2u);

  // The disc layer's memory source, and the builder's, which the disc tests use.
  const disc_image in_memory[] = {
      {std::make_unique<memory_source>(built.to_bytes()), "memory"},
      {built.source(), "built"},
  };
  for (const disc_image& from_memory : in_memory) {
    SCOPED_TRACE(from_memory.image_path().string());
    EXPECT_EQ(from_memory.image_size(), from_file.image_size());
    EXPECT_EQ(from_memory.partition_base(), from_file.partition_base());
    EXPECT_EQ(from_memory.source().file(), nullptr);
    const auto files = list_files(from_memory);
    ASSERT_EQ(files.size(), file_list.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i].path, file_list[i].path);
      EXPECT_EQ(from_memory.read_extent(files[i].offset, files[i].size),
                from_file.read_extent(file_list[i].offset, file_list[i].size));
    }
  }
}

TEST(byte_source, memory_refuses_reads_past_its_end) {
  test::built_image built = test::image_builder().build();
  built.resize(4);
  built.patch(0, bytes{1, 2, 3, 4});
  const memory_source memory(bytes{1, 2, 3, 4});
  const auto from_builder = built.source();
  const byte_source* const sources[] = {&memory, from_builder.get()};
  for (const byte_source* source : sources) {
    bytes out(2);
    source->read(2, out);
    EXPECT_EQ(out, (bytes{3, 4}));
    EXPECT_EQ(read_failure(*source, 3, 2), message::short_read);
    EXPECT_EQ(read_failure(*source, 5, 0), message::short_read);
    EXPECT_EQ(read_failure(*source, 4, 0), "no failure");
    EXPECT_EQ(read_failure(*source, ~0ull, 2), message::short_read);
  }
}

}  // namespace
}  // namespace zorit
