#include "import/byte_route.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/sentence_error.h"
#include "disc/messages.h"
#include "import/messages.h"
#include "platform/copy_range.h"
#include "platform/errors.h"
#include "platform/fault_seam.h"
#include "platform/folder_tree.h"
#include "platform/new_file.h"
#include "platform/read_only_file.h"
#include "support/host/files.h"
#include "support/host/probe.h"
#include "support/host/temp_dir.h"

namespace zorit {
namespace {

using bytes = std::vector<std::uint8_t>;

// The bytes every source of these tests serves, the image file's included.
constexpr std::uint64_t source_size = 12000;

std::uint8_t byte_at(std::uint64_t offset) {
  return static_cast<std::uint8_t>(offset * 13 % 251);
}

// Fills `out` with the bytes from `offset`, or raises "Short disc read" past the end.
void fill(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > source_size || out.size() > source_size - offset) {
    raise_short_read(platform::errc::end_of_file);
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = byte_at(offset + i);
  }
}

bytes expected_bytes(std::uint64_t offset, std::size_t length) {
  bytes expected(length);
  fill(offset, expected);
  return expected;
}

// A source that says what it can do as told and records in `ways` how each chunk left it: read
// proven, or unproven through its deferred proof. An image file it hands out the route reads
// itself.
class recording_source final : public byte_source {
 public:
  recording_source(bool proves_on_read, const platform::read_only_file* file, std::string& ways)
      : proves_on_read_(proves_on_read), file_(file), ways_(ways) {}

  std::uint64_t size() const override { return source_size; }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    ways_ += "read ";
    fill(offset, out);
  }
  std::unique_ptr<byte_proof> deferred_proof() const override {
    return proves_on_read_ ? std::make_unique<recording_proof>(ways_) : nullptr;
  }
  const platform::read_only_file* image_file() const override { return file_; }

 private:
  class recording_proof final : public byte_proof {
   public:
    explicit recording_proof(std::string& ways) : ways_(ways) {}
    void read_unproven(std::uint64_t offset, std::span<std::uint8_t> out) const override {
      ways_ += "unproven ";
      fill(offset, out);
    }
    // Recorded, for the route proves nothing: the proof beside the copy does.
    void prove(std::uint64_t, std::span<const std::uint8_t>) override { ways_ += "proven "; }

   private:
    std::string& ways_;
  };

  bool proves_on_read_;
  const platform::read_only_file* file_;
  std::string& ways_;
};

// Records in `ways` each chunk that copy_range asks the kernel to copy, and refuses it as the
// system does for an image on another volume while `refuse` is set; fails every read of an open
// file, as a disc with a bad sector does, while `failing` is set.
class kernel_seam final : public platform::fault_seam {
 public:
  explicit kernel_seam(std::string& ways) : ways_(ways), in_place_(*this) {}

  std::error_code answer(platform::seam_call call, const std::filesystem::path&) override {
    if (call != platform::seam_call::copy_in_kernel) {
      return {};
    }
    ways_ += "kernel ";
    return refuse ? std::make_error_code(std::errc::cross_device_link) : std::error_code{};
  }
  std::error_code read_fault() override {
    return failing ? std::make_error_code(std::errc::io_error) : std::error_code{};
  }

  bool refuse = false;
  bool failing = false;

 private:
  std::string& ways_;
  platform::seam_in_place in_place_;
};

// A folder holding the image file of the tests, with the sources' bytes, and the new files.
class byte_route_files : public testing::Test {
 protected:
  byte_route_files() {
    const bytes content = expected_bytes(0, source_size);
    test::write_file(dir_ / "image.iso", std::string(content.begin(), content.end()));
    std::error_code error;
    image_ = platform::read_only_file(dir_ / "image.iso", error);
    EXPECT_FALSE(error) << error.message();
    folder_ = platform::open_folder_path(dir_.path(), false, error);
    EXPECT_TRUE(folder_) << error.message();
  }

  const platform::read_only_file& image() const { return image_; }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  platform::new_file create(const std::string& name) {
    std::error_code error;
    platform::new_file file = platform::create_file(folder_, name, error);
    EXPECT_FALSE(error) << error.message();
    return file;
  }

  // Whether this system copies from the image into a new file inside the kernel (a sandbox may
  // forbid it; Windows has no such copy).
  bool kernel_copies() {
    platform::new_file probe = create("probe.bin");
    bytes buffer(10);
    bool refused = false;
    std::error_code error;
    platform::copy_range(image_, 0, probe, buffer, refused, error);
    return !error && !refused;
  }

 private:
  test::temp_dir dir_;
  platform::read_only_file image_;
  platform::folder_handle folder_;
};

// A route over a recording source that serves `image` when given, with the seam that records
// the kernel's copies; `ways` holds how the chunks left the source.
struct recorded_route {
  recorded_route(bool proves_on_read, const platform::read_only_file* image, bool proven_in_room)
      : seam(ways), source(proves_on_read, image, ways), route(source, proven_in_room) {}

  std::string ways;
  kernel_seam seam;
  recording_source source;
  byte_route route;
};

// The ways `expected` names for a system that copies inside the kernel, as this one takes them:
// Windows never asks the kernel; a system that refuses is asked once, and not again.
std::string as_taken_here(const std::string& expected, bool system_copies) {
  std::istringstream words(expected);
  std::string taken;
  bool asked = false;
  for (std::string word; words >> word;) {
    if (word == "kernel") {
      if (test::on_windows() || (asked && !system_copies)) {
        continue;
      }
      asked = true;
    }
    taken += word + " ";
  }
  return taken;
}

struct route_case {
  const char* name;
  bool proves_on_read;
  bool image_file;
  bool proven_in_room;
  bool kernel_refuses;
  const char* ways;   // of the two chunks copied, where the system copies inside the kernel
  bool through_room;  // the last chunk's bytes pass through the room
};

void PrintTo(const route_case& c, std::ostream* out) {
  *out << c.name;
}

class byte_route_test : public byte_route_files, public testing::WithParamInterface<route_case> {};

// Whatever the source, the file receives the source's bytes at the offsets asked for; only a
// proof that reads the room lets a source that proves on read hand its bytes over unproven,
// and only without one may the bytes of an image file bypass the room inside the kernel, until
// the system refuses, which the route remembers for every later chunk.
TEST_P(byte_route_test, takes_each_chunk_the_one_way_the_source_and_the_proof_allow) {
  const route_case& c = GetParam();
  const bool system_copies = kernel_copies();
  platform::new_file output = create("file.bin");
  recorded_route recorded(c.proves_on_read, c.image_file ? &image() : nullptr, c.proven_in_room);
  recorded.seam.refuse = c.kernel_refuses;
  bytes room(3000);
  recorded.route.copy(5000, room, output);
  recorded.route.copy(9000, std::span(room).first(1000), output);
  std::error_code error;
  output.close(error);
  ASSERT_FALSE(error) << error.message();

  EXPECT_EQ(recorded.ways, as_taken_here(c.ways, system_copies));
  if (c.through_room) {
    EXPECT_EQ(bytes(room.begin(), room.begin() + 1000), expected_bytes(9000, 1000));
  }
  bytes expected = expected_bytes(5000, 3000);
  const bytes second = expected_bytes(9000, 1000);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(test::read_file<bytes>(path("file.bin")), expected);
}

INSTANTIATE_TEST_SUITE_P(
    sources, byte_route_test,
    testing::Values(
        route_case{"an_image_file_copies_inside_the_kernel", false, true, false, false,
                   "kernel kernel ", false},
        route_case{"an_image_file_refused_inside_the_kernel_passes_through_the_room_from_then_on",
                   false, true, false, true, "kernel ", true},
        route_case{"an_image_file_under_a_proof_passes_through_the_room", false, true, true, false,
                   "", true},
        route_case{"a_container_under_its_proof_hands_over_unproven", true, false, true, false,
                   "unproven unproven ", true},
        route_case{"a_container_with_no_proof_reading_the_room_proves_as_it_reads", true, false,
                   false, false, "read read ", true},
        route_case{"memory_passes_through_the_room", false, false, false, false, "read read ",
                   true}),
    [](const testing::TestParamInfo<route_case>& info) { return std::string(info.param.name); });

// A failure of the image file beneath, inside the kernel or through the room, is the copy's:
// "Disc copy failed", keeping the file's code; any other source raises its own failure.
TEST_F(byte_route_files, a_failure_of_the_image_file_is_the_copy_s_and_any_other_the_source_s) {
  const std::error_code end_of_file = platform::errc::end_of_file;
  const std::error_code io_error = std::make_error_code(std::errc::io_error);
  struct failure_case {
    const char* name;
    bool proves_on_read;
    bool image_file;
    bool proven_in_room;
    bool reads_fail;
    std::uint64_t offset;  // of a chunk of 3000 bytes
    const char* failure;
    std::error_code cause;
  };
  const failure_case cases[] = {
      {"a failed read of an image file copied inside the kernel", false, true, false, true, 0,
       import_messages::copy_failed, io_error},
      {"an image file copied inside the kernel that ends first", false, true, false, false,
       source_size - 1000, import_messages::copy_failed, end_of_file},
      {"a failed read of an image file under a proof", false, true, true, true, 0,
       import_messages::copy_failed, io_error},
      {"an image file under a proof that ends first", false, true, true, false, source_size - 1000,
       import_messages::copy_failed, end_of_file},
      {"a container under its proof that ends first", true, false, true, false, source_size - 1000,
       disc_messages::short_read, end_of_file},
      {"memory that ends first", false, false, false, false, source_size - 1000,
       disc_messages::short_read, end_of_file},
  };
  std::size_t made = 0;
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::new_file output = create("file" + std::to_string(made++) + ".bin");
    recorded_route recorded(c.proves_on_read, c.image_file ? &image() : nullptr, c.proven_in_room);
    recorded.seam.failing = c.reads_fail;
    bytes room(3000);
    try {
      recorded.route.copy(c.offset, room, output);
      ADD_FAILURE() << "no failure";
    } catch (const sentence_error& failure) {
      EXPECT_STREQ(failure.what(), c.failure);
      EXPECT_EQ(failure.code(), c.cause) << failure.code().message();
    }
  }
}

}  // namespace
}  // namespace zorit
