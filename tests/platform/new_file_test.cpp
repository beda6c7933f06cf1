#include "platform/new_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/aligned_buffer.h"
#include "platform/folder_tree.h"
#include "support/host/conditions.h"
#include "support/host/files.h"
#include "support/host/probe.h"
#include "support/host/temp_dir.h"

namespace zorit::platform {
namespace {

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * kib;

struct write_step {
  std::size_t size;
  std::size_t misalignment;  // of the bytes' start in memory
  bool direct;               // whether the write goes straight to the device, on Linux
};

struct write_case {
  const char* name;
  std::vector<write_step> steps;
};

void PrintTo(const write_case& c, std::ostream* out) {
  *out << c.name;
}

// Writes `steps` into a new file `name` in `folder` and returns what goes_direct said before
// each; the file must then hold every step's bytes in order.
std::vector<bool> write_steps(const std::filesystem::path& folder, const std::string& name,
                              const std::vector<write_step>& steps) {
  std::error_code error;
  const folder_handle parent = open_folder_path(folder, false, error);
  EXPECT_TRUE(parent) << error.message();
  new_file file = create_file(parent, name, error);
  EXPECT_FALSE(error) << error.message();
  std::string expected;
  std::vector<bool> direct;
  for (std::size_t step = 0; step < steps.size(); ++step) {
    const aligned_buffer buffer(steps[step].size + direct_write_alignment);
    const std::span<std::uint8_t> bytes =
        buffer.bytes().subspan(steps[step].misalignment, steps[step].size);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(i * 131 + step * 7 + i / 4096);
    }
    expected.append(bytes.begin(), bytes.end());
    direct.push_back(file.goes_direct(bytes));
    file.write(bytes, error);
    EXPECT_FALSE(error) << "step " << step << ": " << error.message();
  }
  file.close(error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_TRUE(test::read_file(folder / name) == expected) << "the file's bytes differ";
  return direct;
}

std::vector<bool> expected_direct(const std::vector<write_step>& steps) {
  std::vector<bool> direct;
  for (const write_step& step : steps) {
    direct.push_back(step.direct && !test::on_windows());
  }
  return direct;
}

class new_file_writes : public ::testing::TestWithParam<write_case> {};

// Whole aligned blocks go straight to the device, the rest through the cache, in any mix: the
// file holds every byte in order either way, and the tail after direct writes lands too.
TEST_P(new_file_writes, every_byte_lands_in_order_on_either_route) {
  test::temp_dir temp;
  const std::vector<write_step>& steps = GetParam().steps;
  EXPECT_EQ(write_steps(temp.path(), "file.bin", steps), expected_direct(steps));
}

const std::vector<write_case> write_cases = {
    {"a_whole_aligned_chunk", {{mib, 0, true}}},
    {"chunks_then_an_odd_tail", {{mib, 0, true}, {mib, 0, true}, {4097, 0, false}}},
    {"the_smallest_direct_write", {{256 * kib, 0, true}}},
    {"below_the_smallest_direct_write", {{256 * kib - 4096, 0, false}}},
    {"bytes_not_on_a_memory_boundary", {{mib, 0, true}, {mib, 1, false}, {mib, 0, true}}},
    {"a_size_not_of_whole_blocks", {{mib + 512, 0, false}}},
    {"a_file_position_off_a_block", {{100, 0, false}, {mib, 0, false}}},
    {"back_to_direct_on_a_block", {{8 * kib, 0, false}, {mib, 0, true}, {5, 0, false}}},
};

INSTANTIATE_TEST_SUITE_P(cases, new_file_writes, ::testing::ValuesIn(write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file system that takes no direct write gets every write through the cache, the same bytes.
TEST(new_file, a_volume_without_direct_writes_takes_every_write_through_the_cache) {
  test::temp_dir temp;
  std::filesystem::create_directory(temp / "volume");
  const test::volume_without_direct_writes volume(temp / "volume");
  if (!volume.unavailable().empty()) {
    GTEST_SKIP() << volume.unavailable();
  }
  const std::vector<write_step> steps = {{mib, 0, false}, {mib, 0, false}, {77, 0, false}};
  EXPECT_EQ(write_steps(temp / "volume", "file.bin", steps), expected_direct(steps));
}

}  // namespace
}  // namespace zorit::platform
