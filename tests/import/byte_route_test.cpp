#include "import/byte_route.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/folder_tree.h"
#include "platform/new_file.h"
#include "support/host/files.h"
#include "support/host/temp_dir.h"

namespace zorit {
namespace {

using bytes = std::vector<std::uint8_t>;

// A source that says what it can do as told and records which way each chunk left it.
class recording_source final : public byte_source {
 public:
  recording_source(bool proves_on_read, bool copies_in_kernel)
      : proves_on_read_(proves_on_read), copies_in_kernel_(copies_in_kernel) {}

  std::uint64_t size() const override { return 1 << 20; }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    ways += "read ";
    fill(offset, out);
  }
  void read_unproven(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    ways += "unproven ";
    fill(offset, out);
  }
  bool proves_on_read() const override { return proves_on_read_; }
  bool copies_in_kernel() const override { return copies_in_kernel_; }
  void append_to(std::uint64_t offset, platform::new_file& output, std::span<std::uint8_t> room,
                 std::error_code& error) const override {
    ways += "kernel ";
    fill(offset, room);
    output.write(room, error);
  }

  static std::uint8_t byte_at(std::uint64_t offset) {
    return static_cast<std::uint8_t>(offset * 13 % 251);
  }
  mutable std::string ways;

 private:
  static void fill(std::uint64_t offset, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = byte_at(offset + i);
    }
  }
  bool proves_on_read_;
  bool copies_in_kernel_;
};

struct route_case {
  const char* name;
  bool proves_on_read;
  bool copies_in_kernel;
  bool proven_in_room;
  const char* ways;  // of the two chunks copied
};

void PrintTo(const route_case& c, std::ostream* out) {
  *out << c.name;
}

class byte_route_test : public testing::TestWithParam<route_case> {};

// Whatever the source, the file receives the source's bytes at the offsets asked for; only a
// proof that reads the room lets a source that proves on read hand its bytes over unproven,
// and only without one may the bytes bypass the room inside the kernel.
TEST_P(byte_route_test, takes_each_chunk_the_one_way_the_source_and_the_proof_allow) {
  const route_case& c = GetParam();
  const test::temp_dir dir;
  std::error_code error;
  const platform::folder_handle folder = platform::open_folder_path(dir.path(), false, error);
  ASSERT_TRUE(folder) << error.message();
  platform::new_file output = platform::create_file(folder, "file.bin", error);
  ASSERT_FALSE(error) << error.message();

  recording_source source(c.proves_on_read, c.copies_in_kernel);
  const byte_route route(source, c.proven_in_room);
  bytes room(3000);
  route.copy(5000, room, output);
  route.copy(9000, std::span(room).first(1000), output);
  output.close(error);
  ASSERT_FALSE(error) << error.message();

  EXPECT_EQ(source.ways, c.ways);
  bytes expected;
  for (std::uint64_t offset = 5000; offset < 8000; ++offset) {
    expected.push_back(recording_source::byte_at(offset));
  }
  for (std::uint64_t offset = 9000; offset < 10000; ++offset) {
    expected.push_back(recording_source::byte_at(offset));
  }
  EXPECT_EQ(test::read_file<bytes>(dir / "file.bin"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    sources, byte_route_test,
    testing::Values(
        route_case{"an_image_file_copies_inside_the_kernel", false, true, false, "kernel kernel "},
        route_case{"an_image_file_under_a_proof_passes_through_the_room", false, true, true,
                   "read read "},
        route_case{"a_container_under_its_proof_hands_over_unproven", true, false, true,
                   "unproven unproven "},
        route_case{"a_container_with_no_proof_reading_the_room_proves_as_it_reads", true, false,
                   false, "read read "},
        route_case{"memory_passes_through_the_room", false, false, false, "read read "}),
    [](const testing::TestParamInfo<route_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorit
