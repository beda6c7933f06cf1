#include "disc/byte_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/sentence_error.h"
#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "disc/messages.h"
#include "disc/read_ahead_source.h"
#include "platform/errors.h"
#include "support/disc/image_builder.h"
#include "support/host/files.h"
#include "support/host/temp_dir.h"
#include "support/outcomes/outcome.h"
#include "support/seams/failing_reads.h"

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
  ASSERT_NE(from_file.source().image_file(), nullptr);
  const auto file_list = list_files(from_file);
  ASSERT_EQ(file_list.size(), 2u);

  // The disc layer's memory source, and the builder's, which the disc tests use.
  const disc_image in_memory[] = {
      disc_image(std::make_unique<memory_source>(built.to_bytes())),
      disc_image(built.source()),
  };
  for (const disc_image& from_memory : in_memory) {
    SCOPED_TRACE(&from_memory == in_memory ? "memory" : "built");
    EXPECT_EQ(from_memory.image_size(), from_file.image_size());
    EXPECT_EQ(from_memory.partition_base(), from_file.partition_base());
    EXPECT_EQ(from_memory.source().image_file(), nullptr);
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

// An image file that ends before the bytes asked for and a read that the system fails print the
// same sentence, and stay apart inside the tool by their cause.
TEST(byte_source, a_short_file_and_a_failed_read_print_alike_and_keep_their_cause) {
  const test::temp_dir dir;
  const std::filesystem::path path = dir / "disc.iso";
  struct read_case {
    const char* name;
    std::uint64_t size_after_opening;  // of a file of 8 KiB, read from 4 KiB on
    bool system_fails;
    std::error_code cause;
  };
  const std::vector<read_case> cases = {
      {"the file ends early", 6000, false, platform::errc::end_of_file},
      {"the system fails the read", 8192, true, std::make_error_code(std::errc::io_error)},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(path, std::string(8192, 'x'));
    const std::unique_ptr<byte_source> source = open_image_file(path);
    std::filesystem::resize_file(path, c.size_after_opening);
    std::optional<test::failing_reads> seam;
    if (c.system_fails) {
      seam.emplace();
    }
    try {
      bytes out(4096);
      source->read(4096, out);
      ADD_FAILURE() << "no failure";
    } catch (const sentence_error& failure) {
      EXPECT_STREQ(failure.what(), message::short_read);
      EXPECT_EQ(failure.code(), c.cause);
    }
  }
}

// A source beneath the read-ahead that fails every read from `bad_from` on, and counts reads.
class failing_source final : public byte_source {
 public:
  failing_source(bytes content, std::uint64_t bad_from)
      : memory_(std::move(content)), bad_from_(bad_from) {}
  std::uint64_t size() const override { return memory_.size(); }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset + out.size() > bad_from_) {
      throw std::runtime_error("bad bytes");
    }
    memory_.read(offset, out);
  }

 private:
  memory_source memory_;
  std::uint64_t bad_from_;
};

// Over any source, the read-ahead serves exactly the source's bytes, whatever the pattern of
// reads: in sequence with the gaps between disc files, inside a window, across windows, back
// and past the end; a failure met ahead belongs only to the read that needs those bytes.
TEST(read_ahead_source, serves_the_source_bytes_and_its_failures_where_they_are_read) {
  constexpr std::uint64_t window = read_ahead_source::window_size;
  const bytes content = test::pseudo_random_bytes(3, static_cast<std::size_t>(5 * window + 123));
  const std::uint64_t bad_from = 4 * window + 10;
  const read_ahead_source source(std::make_unique<failing_source>(content, bad_from), 4096);
  ASSERT_EQ(source.size(), content.size());
  const auto expect_read = [&](std::uint64_t offset, std::size_t length) {
    bytes out(length);
    source.read(offset, out);
    EXPECT_TRUE(
        std::equal(out.begin(), out.end(), content.begin() + static_cast<std::ptrdiff_t>(offset)))
        << offset << " + " << length;
  };
  std::uint64_t at = 0;
  for (const std::uint64_t gap : {0, 0, 2048, 100, 0}) {
    at += gap;
    expect_read(at, static_cast<std::size_t>(window / 2));
    at += window / 2;
  }
  expect_read(at, 10);
  expect_read(at + 10, static_cast<std::size_t>(window));
  expect_read(7, 4096);
  expect_read(window - 1, 2);
  // Reads in sequence up to the failing bytes succeed; the read that reaches them fails, and
  // those after them read again.
  for (at = 2 * window; at + window / 4 <= bad_from; at += window / 4) {
    expect_read(at, static_cast<std::size_t>(window / 4));
  }
  EXPECT_EQ(read_failure(source, bad_from - 1, 2), "bad bytes");
  EXPECT_EQ(read_failure(source, content.size() - 1, 2), message::short_read);
  EXPECT_EQ(read_failure(source, 0, 1), "no failure");
}

// What the source beneath hands out for a copy, the read-ahead hands out as it is: the image
// file of a source that is one, and no proof from a source that does not prove on read.
TEST(read_ahead_source, hands_out_the_image_file_and_the_proof_of_the_source_beneath) {
  const test::temp_dir dir;
  test::write_file(dir / "disc.iso", std::string(8192, 'x'));
  std::unique_ptr<byte_source> file = open_image_file(dir / "disc.iso");
  const platform::read_only_file* const image = file->image_file();
  ASSERT_NE(image, nullptr);
  const read_ahead_source over_file(std::move(file), 4096);
  EXPECT_EQ(over_file.image_file(), image);
  EXPECT_EQ(over_file.deferred_proof(), nullptr);
  const read_ahead_source over_memory(std::make_unique<memory_source>(bytes(10)), 4096);
  EXPECT_EQ(over_memory.image_file(), nullptr);
  EXPECT_EQ(over_memory.deferred_proof(), nullptr);
}

}  // namespace
}  // namespace zorit
