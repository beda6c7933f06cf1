// Games on Demand containers: made by the test writer from images the image builder made, they
// must open, walk, inspect and import exactly as those images; every kind of damage is refused
// with its message, at the read that meets it, and no damaged byte reaches an imported file.
#include "disc/god_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "disc/god_layout.h"
#include "disc/messages.h"
#include "import/destination.h"
#include "import/import_disc.h"
#include "platform/errors.h"
#include "support/disc/demo_disc.h"
#include "support/disc/god_writer.h"
#include "support/disc/image_builder.h"
#include "support/host/conditions.h"
#include "support/host/files.h"
#include "support/host/probe.h"
#include "support/host/process.h"
#include "support/host/temp_dir.h"
#include "support/outcomes/outcome.h"
#include "verify/executable_check.h"

namespace zorit {
namespace {

using test::bytes;
using namespace god;

constexpr const char* no_partition = "No Xbox game partition found in this image";

// A header path as a console keeps it: <TitleID>/00007000/<MediaID>.
std::filesystem::path header_in(const test::temp_dir& dir) {
  const std::filesystem::path folder = dir / "4D5307E6" / "00007000";
  std::filesystem::create_directories(folder);
  return folder / "0123ABCD";
}

// What `inspect` does: open, walk, and check the executable (which reads default.xex).
std::string inspect_outcome(const std::filesystem::path& path) {
  return test::outcome_of(
      [&] {
        const disc_image image(path);
        verify_image_executable(image, list_files(image), test::demo_executable_identity());
      },
      "");
}

void expect_same_disc(const disc_image& container, const test::built_image& built) {
  EXPECT_EQ(container.partition_base(), 0u);
  EXPECT_EQ(container.image_size(), built.size() - built.partition_base());
  std::vector<std::uint8_t> root(2048);
  EXPECT_EQ(container.read_extent(descriptor_offset, 2048), built.read(built.descriptor(), 2048));
  const std::vector<disc_file> files = list_files(container);
  ASSERT_FALSE(files.empty());
  for (const disc_file& file : files) {
    SCOPED_TRACE(file.path.generic_string());
    const test::entry_location& where = built.entry(file.path.generic_string());
    EXPECT_EQ(file.offset, where.data - built.partition_base());
    EXPECT_EQ(file.size, where.size);
    EXPECT_EQ(container.read_extent(file.offset, file.size),
              built.read(where.data, static_cast<std::size_t>(where.size)));
  }
}

// Discs whose partitions end inside a block, right at a group's end, one past it, and span
// several groups; at several partition offsets, since the container holds the partition only.
TEST(god_container, serves_the_partition_of_the_image_it_came_from) {
  struct disc {
    const char* name;
    std::function<test::built_image()> build;
  };
  const std::uint64_t group_data = data_blocks_per_group * block_size;
  const auto sized = [](std::uint64_t offset, std::uint64_t size) {
    return test::image_builder()
        .partition_offset(offset)
        .file("data/a.bin", size, test::pseudo_random_content(size))
        .file("z.bin", {1, 2, 3})
        .build();
  };
  const std::vector<disc> discs = {
      {"demo disc", [] { return test::demo_disc_builder().build(); }},
      {"partition at 0xFB20, odd sector count", [&] { return sized(0xFB20, 3 * 2048 + 1); }},
      {"partition at 0x20600, several groups", [&] { return sized(0x20600, 3 * group_data); }},
      {"a group exactly full",
       [&] {
         auto built = sized(0, 1000);
         built.resize(group_data);
         return built;
       }},
      {"one block past a full group",
       [&] {
         auto built = sized(0, 1000);
         built.resize(group_data + block_size);
         return built;
       }},
  };
  for (const disc& d : discs) {
    SCOPED_TRACE(d.name);
    const test::temp_dir dir;
    const auto header = header_in(dir);
    const test::built_image built = d.build();
    EXPECT_EQ(test::write_god_container(built, header), 1u);
    const disc_image container(header);
    expect_same_disc(container, built);

    // Reads of every length around block and group edges, wherever they start.
    const std::uint64_t size = container.image_size();
    for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{4095}, std::uint64_t{4096},
                                   group_data - 1, group_data, size - 1}) {
      for (const std::uint64_t length : {std::uint64_t{1}, std::uint64_t{4097}, group_data + 2}) {
        if (at >= size) {
          continue;
        }
        const std::uint64_t n = std::min(length, size - at);
        EXPECT_EQ(container.read_extent(at, n),
                  built.read(built.partition_base() + at, static_cast<std::size_t>(n)))
            << at << " + " << n;
      }
    }
    EXPECT_EQ(container.read_extent(0, size),
              built.read(built.partition_base(), static_cast<std::size_t>(size)));
    EXPECT_EQ(test::outcome_of([&] { container.read_extent(size - 1, 2); }, ""),
              "Disc extent outside image");
  }
}

TEST(god_container, every_header_magic_opens) {
  for (const char* magic : {"CON ", "LIVE", "PIRS"}) {
    SCOPED_TRACE(magic);
    const test::temp_dir dir;
    const auto header = header_in(dir);
    const test::built_image built = test::demo_disc_builder().build();
    test::write_god_container(built, header, magic);
    expect_same_disc(disc_image(header), built);
  }
}

// Only a header file with a container's magic and content type is taken for one; anything
// else is a file without a game partition, and its data folder is never looked at.
TEST(god_container, anything_else_is_a_file_without_a_partition) {
  const test::temp_dir dir;
  const auto header = header_in(dir);
  test::write_god_container(test::demo_disc_builder().build(), header);
  const bytes good = test::read_file<bytes>(header);
  struct change {
    const char* name;
    std::function<void(bytes&)> apply;
  };
  const std::vector<change> changes = {
      {"magic in lower case", [](bytes& b) { b[0] = 'c'; }},
      {"another magic", [](bytes& b) { b[3] = 'X'; }},
      {"content type 0x7001", [](bytes& b) { b[god_header::content_type_at + 3] = 1; }},
      {"content type little-endian",
       [](bytes& b) {
         b[god_header::content_type_at + 2] = 0;
         b[god_header::content_type_at + 1] = 0x70;
       }},
      {"cut before the content type ends",
       [](bytes& b) { b.resize(god_header::content_type_at + 3); }},
      {"empty", [](bytes& b) { b.clear(); }},
  };
  std::filesystem::remove_all(test::god_data_folder_of(header));
  for (const change& c : changes) {
    SCOPED_TRACE(c.name);
    bytes changed = good;
    c.apply(changed);
    test::write_file(header, std::string(changed.begin(), changed.end()));
    EXPECT_EQ(inspect_outcome(header), no_partition);
  }
}

// A container's data blocks are checked as they are read: reading a file in a damaged group
// fails, while the rest of the disc still reads. A sub-hash block proven once is kept, and a
// later change to it on disk goes unseen only while its group is read.
TEST(god_container, each_read_checks_its_blocks) {
  const test::temp_dir dir;
  const auto header = header_in(dir);
  const std::uint64_t group_data = data_blocks_per_group * block_size;
  const test::built_image built =
      test::image_builder().file("a.bin", 2 * group_data, test::pseudo_random_content(3)).build();
  test::write_god_container(built, header);
  const disc_image container(header);
  const std::uint64_t a = built.entry("a.bin").data;
  // The last block of a.bin lies in the third group; damage its data.
  const std::uint64_t last_block = (a + 2 * group_data - 1) / block_size;
  test::patch_file(test::god_data_file_of(header, 0), data_block_offset(last_block) + 7, {0x5A});
  EXPECT_EQ(test::outcome_of([&] { container.read_extent(a, 2 * group_data); }, ""),
            disc_messages::god_damaged);
  EXPECT_EQ(test::outcome_of([&] { container.read_extent(last_block * block_size + 7, 1); }, ""),
            disc_messages::god_damaged);
  EXPECT_EQ(container.read_extent(a, group_data), built.read(a, group_data));
}

// Reads that follow one another are served from blocks proven ahead on a second thread. What
// is proven ahead must be exactly the disc's bytes, and damage found ahead fails only the read
// that reaches it, never one before it.
TEST(god_container, reads_in_sequence_see_damage_only_where_they_reach_it) {
  const test::temp_dir dir;
  const auto header = header_in(dir);
  const test::built_image built =
      test::image_builder().file("a.bin", 6 << 20, test::pseudo_random_content(8)).build();
  test::write_god_container(built, header);
  const std::uint64_t a = built.entry("a.bin").data;
  {
    const disc_image container(header);
    // Chunks of the import's size with small gaps between them, as between disc files.
    std::uint64_t at = a;
    for (const std::uint64_t gap : {0, 0, 2048, 100, 0}) {
      at += gap;
      EXPECT_EQ(container.read_extent(at, 1 << 20), built.read(at, 1 << 20)) << at;
      at += 1 << 20;
    }
    // Small reads inside what was read ahead, then a jump back.
    EXPECT_EQ(container.read_extent(at, 10), built.read(at, 10));
    EXPECT_EQ(container.read_extent(at + 10, 3000), built.read(at + 10, 3000));
    EXPECT_EQ(container.read_extent(a, 4096), built.read(a, 4096));
  }
  const std::uint64_t damaged_at = a + (3 << 20) / 2;
  test::patch_file(test::god_data_file_of(header, 0),
                   data_block_offset(damaged_at / block_size) + damaged_at % block_size, {0x00});
  const disc_image container(header);
  const std::uint64_t end = damaged_at / block_size * block_size;
  EXPECT_EQ(container.read_extent(a, 1 << 20), built.read(a, 1 << 20));
  EXPECT_EQ(container.read_extent(a + (1 << 20), end - a - (1 << 20)),
            built.read(a + (1 << 20), static_cast<std::size_t>(end - a - (1 << 20))));
  EXPECT_EQ(test::outcome_of([&] { container.read_extent(end, 1); }, ""),
            disc_messages::god_damaged);
  EXPECT_EQ(container.read_extent(end + block_size, 1 << 20),
            built.read(end + block_size, 1 << 20));
}

// The damage kinds, each with the message of inspect and of import. Damage inside a file that
// inspect never reads is found by import alone.
struct damage {
  const char* name;
  std::function<void(const std::filesystem::path& header)> apply;
  std::string inspect;
  std::string import;
};

void patch_header(const std::filesystem::path& header, std::size_t at, const bytes& value,
                  bool sign) {
  bytes h = test::read_file<bytes>(header);
  std::copy(value.begin(), value.end(), h.begin() + static_cast<std::ptrdiff_t>(at));
  if (sign) {
    test::sign_god_header(h);
  }
  test::write_file(header, std::string(h.begin(), h.end()));
}

bytes u32le(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

void grow_file(const std::filesystem::path& path, std::int64_t by) {
  std::filesystem::resize_file(
      path,
      static_cast<std::uint64_t>(static_cast<std::int64_t>(std::filesystem::file_size(path)) + by));
}

class god_damage_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A file of three groups, so that its middle group holds nothing that inspect reads.
    builder = test::demo_disc_builder().file(
        "data/zz_big.bin", 3 * data_blocks_per_group * block_size, test::pseudo_random_content(5));
    built = builder.build();
    header = header_in(dir);
    test::write_god_container(built, header);
  }

  // The data block in the middle of a file.
  std::uint64_t block_of(const std::string& path) const {
    return (built.entry(path).data + built.entry(path).size / 2) / block_size;
  }

  test::temp_dir dir;
  test::image_builder builder;
  test::built_image built;
  std::filesystem::path header;
};

std::string file_system_text(const std::filesystem::path& path, const std::error_code& code) {
  // Appended piece by piece: GCC 12 at -O3 warns wrongly about a chain of string sums.
  std::string text = "file_size: ";
  text += platform::system_error_text(code);
  text += ": \"";
  text += platform::narrow_path(path);
  text += "\"";
  return text;
}

TEST_F(god_damage_test, every_kind_is_refused_with_its_message) {
  const std::filesystem::path data0 = test::god_data_file_of(header, 0);
  const std::filesystem::path folder = test::god_data_folder_of(header);
  const std::string not_found =
      file_system_text(folder, platform::system_error_code(test::on_windows() ? 3 : 2));
  const std::uint64_t other = block_of("data/zz_big.bin");
  const std::uint64_t executable = block_of("default.xex");
  const std::vector<damage> damages = {
      {"header digest", [](const auto& h) { patch_header(h, 0x1000, {1}, false); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"header digest itself",
       [](const auto& h) { patch_header(h, god_header::header_digest_at, {0}, false); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"header shorter than its signed part",
       [](const auto& h) { std::filesystem::resize_file(h, god_header::encoded_size - 1); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"master block", [&](const auto&) { test::patch_file(data0, block_size - 1, {1}); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"master digest in the header",
       [](const auto& h) {
         patch_header(h, god_header::first_master_digest_at + 19, {0xEE}, true);
       },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"sub-hash block",
       [&](const auto&) { test::patch_file(data0, sub_hash_offset(0) + block_size - 1, {1}); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"sub-hash entry of a block inspect skips",
       [&](const auto&) {
         test::patch_file(data0,
                          sub_hash_offset(other / data_blocks_per_group) +
                              (other % data_blocks_per_group) * digest_size,
                          {0xEE});
       },
       "", disc_messages::god_damaged},
      {"data block of the descriptor",
       [&](const auto&) { test::patch_file(data0, data_block_offset(16) + 2047, {1}); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"data block of default.xex",
       [&](const auto&) { test::patch_file(data0, data_block_offset(executable) + 9, {0xA5}); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"data block that only import reads",
       [&](const auto&) { test::patch_file(data0, data_block_offset(other) + 9, {0xA5}); }, "",
       disc_messages::god_damaged},
      {"data file one byte short", [&](const auto&) { grow_file(data0, -1); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"data file one byte long", [&](const auto&) { grow_file(data0, 1); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"data file a block long", [&](const auto&) { grow_file(data0, 4096); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"data file cut to its master block",
       [&](const auto&) { std::filesystem::resize_file(data0, block_size); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"count too high",
       [](const auto& h) { patch_header(h, god_header::data_file_count_at, u32le(2), true); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"count beyond any disc",
       [](const auto& h) {
         patch_header(h, god_header::data_file_count_at, u32le(std::uint32_t{max_data_files} + 1),
                      true);
       },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"count of all bits",
       [](const auto& h) {
         patch_header(h, god_header::data_file_count_at, u32le(0xFFFFFFFF), true);
       },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"count 0",
       [](const auto& h) { patch_header(h, god_header::data_file_count_at, u32le(0), true); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"count too low: one more data file",
       [](const auto& h) { test::write_file(test::god_data_file_of(h, 1), ""); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"the data file missing", [&](const auto&) { std::filesystem::remove(data0); },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"a folder in place of the data file",
       [&](const auto&) {
         std::filesystem::remove(data0);
         std::filesystem::create_directory(data0);
       },
       disc_messages::god_damaged, disc_messages::god_damaged},
      {"enhanced layout",
       [](const auto& h) { patch_header(h, god_header::features_at, {enhanced_layout_bit}, true); },
       disc_messages::god_unsupported, disc_messages::god_unsupported},
      {"start data block 1",
       [](const auto& h) { patch_header(h, god_header::start_block_at, {1}, true); },
       disc_messages::god_unsupported, disc_messages::god_unsupported},
      {"start data block 0x10000",
       [](const auto& h) { patch_header(h, god_header::start_block_at + 2, {1}, true); },
       disc_messages::god_unsupported, disc_messages::god_unsupported},
      {"missing .data folder", [&](const auto&) { std::filesystem::remove_all(folder); }, not_found,
       not_found},
  };
  for (const damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::filesystem::remove_all(dir.path());
    header = header_in(dir);
    test::write_god_container(built, header);
    d.apply(header);
    EXPECT_EQ(inspect_outcome(header), d.inspect);

    // The import fails and leaves nothing. Until then, every byte written into the unfinished
    // folder is the disc's own, but for those of one damaged block: file bytes are proven
    // beside the copy, after they are written.
    const std::filesystem::path destination = dir / "out";
    const std::filesystem::path unfinished = unfinished_import_path(destination);
    std::filesystem::path current;
    std::uint64_t checked = 0;
    std::uint64_t compared = 0;
    std::set<std::uint64_t> differing_blocks;
    import_hooks hooks;
    hooks.file_started = [&](const std::filesystem::path& disc_path) { current = disc_path; };
    const import_progress progress = [&](std::uint64_t, std::uint64_t) {
      if (current.empty()) {
        return true;
      }
      const std::string written = test::read_file(unfinished / current);
      const test::entry_location& where = built.entry(current.generic_string());
      EXPECT_LE(written.size(), where.size);
      const bytes disc = built.read(where.data, written.size());
      for (std::size_t i = 0; i < written.size(); ++i) {
        if (static_cast<std::uint8_t>(written[i]) != disc[i]) {
          differing_blocks.insert((where.data + i) / block_size);
        }
      }
      compared += written.size();
      ++checked;
      return true;
    };
    EXPECT_EQ(test::outcome_of(
                  [&] {
                    import_disc(header, destination, progress, test::demo_executable_identity(),
                                hooks);
                  },
                  ""),
              d.import);
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_FALSE(std::filesystem::exists(unfinished));
    EXPECT_LE(differing_blocks.size(), 1u);
    if (d.inspect.empty()) {
      EXPECT_GT(checked, 0u) << "the import copied nothing before the damage";
      EXPECT_GT(compared, 0u) << "no byte written was compared";
    }
  }
}

// An import proves each file's blocks beside the copy, after the bytes are written: damage in
// any block it copies (one a file shares with the bytes before it, one cut between two of the
// copy's buffers, the last, which ends inside the block) or in a hash table that only the import
// reads fails it with the container's message before it is complete, and leaves no folder.
TEST(god_container, an_import_fails_at_any_damaged_block_it_copies) {
  const std::uint64_t group_data = data_blocks_per_group * block_size;
  // A file of one sector puts the next one half a block in.
  const test::built_image built =
      test::demo_disc_builder()
          .file("data/a.bin", 2048, test::pseudo_random_content(1))
          .file("data/b.bin", group_data + (1 << 20) + 1000, test::pseudo_random_content(2))
          .build();
  const test::entry_location& b = built.entry("data/b.bin");
  ASSERT_EQ(b.data % block_size, 2048u);
  ASSERT_NE((b.data + b.size) % block_size, 0u);
  const std::uint64_t middle = b.data + b.size / 2;
  struct damage_at {
    const char* name;
    std::uint64_t data_file_offset;  // in Data0000
  };
  const auto in_data_block = [](std::uint64_t volume_offset) {
    return data_block_offset(volume_offset / block_size) + volume_offset % block_size;
  };
  const std::vector<damage_at> damages = {
      {"first byte of a file, in a block it shares", in_data_block(b.data)},
      {"the byte before a file, in its first block", in_data_block(b.data - 1)},
      {"a block cut between two buffers of the copy", in_data_block(b.data + (1 << 20))},
      {"a block in the middle of a file", in_data_block(middle)},
      {"last byte of a file, inside its last block", in_data_block(b.data + b.size - 1)},
      {"the sub-hash block of a group only the import reads",
       sub_hash_offset(middle / block_size / data_blocks_per_group) + 5},
  };
  const test::temp_dir dir;
  for (const damage_at& d : damages) {
    SCOPED_TRACE(d.name);
    std::filesystem::remove_all(dir / "out");
    std::filesystem::remove_all(dir / "4D5307E6");
    const auto header = header_in(dir);
    test::write_god_container(built, header);
    const std::filesystem::path data0 = test::god_data_file_of(header, 0);
    const bytes before = test::read_file<bytes>(data0);
    test::patch_file(data0, d.data_file_offset,
                     {static_cast<std::uint8_t>(before[d.data_file_offset] ^ 0x5A)});
    ASSERT_EQ(inspect_outcome(header), "");
    EXPECT_EQ(
        test::outcome_of(
            [&] { import_disc(header, dir / "out", {}, test::demo_executable_identity()); }, ""),
        disc_messages::god_damaged);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"4D5307E6"});
  }
}

// Something there under a data file's name that cannot be opened is the file system's error,
// naming it; a file where the data folder should be, that folder's.
TEST_F(god_damage_test, what_cannot_be_opened_is_named) {
  const std::filesystem::path folder = test::god_data_folder_of(header);
  std::filesystem::remove_all(folder);
  test::write_file(folder, "not a folder");
  const std::string result = inspect_outcome(header);
  EXPECT_EQ(result.rfind("file_size: ", 0), 0u) << result;
  std::string named = "\"";
  named += platform::narrow_path(folder);
  named += "\"";
  EXPECT_NE(result.find(named), std::string::npos) << result;
  std::filesystem::remove(folder);

  test::write_god_container(built, header);
  const std::filesystem::path data0 = test::god_data_file_of(header, 0);
  std::filesystem::remove(data0);
  const test::held_fifo fifo(data0);
  if (!fifo.unavailable().empty()) {
    GTEST_SKIP() << "no data file that cannot be opened here: " << fifo.unavailable();
  }
  EXPECT_EQ(inspect_outcome(header),
            file_system_text(data0, std::make_error_code(std::errc::not_supported)));
}

// The tool itself says of a container what it says of the image it came from.
TEST(god_container, the_tool_inspects_a_container_as_its_image) {
  const test::temp_dir dir;
  std::vector<std::pair<const char*, test::image_builder>> discs = {
      {"demo disc", test::demo_disc_builder()},
      {"no executable", test::image_builder().file("readme.txt", {'h', 'i'})},
      {"another executable", test::image_builder().file("default.xex", bytes(4096, 7))},
  };
  for (auto& [name, builder] : discs) {
    SCOPED_TRACE(name);
    const test::built_image built = builder.build();
    built.write(dir / "disc.iso");
    std::filesystem::remove_all(dir / "4D5307E6");
    const auto header = header_in(dir);
    test::write_god_container(built, header);
    EXPECT_EQ(test::run_process(ZORIT_IMPORT_EXE, {"inspect", header}),
              test::run_process(ZORIT_IMPORT_EXE, {"inspect", dir / "disc.iso"}));
  }
}

// Every entry of two trees alike, file contents compared a mebibyte at a time (a snapshot
// would read the disc's largest file byte by byte).
void expect_same_tree(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::vector<std::string> names_a;
  std::vector<std::string> names_b;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(a)) {
    names_a.push_back(std::filesystem::relative(entry.path(), a).generic_string());
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(b)) {
    names_b.push_back(std::filesystem::relative(entry.path(), b).generic_string());
  }
  std::sort(names_a.begin(), names_a.end());
  std::sort(names_b.begin(), names_b.end());
  ASSERT_EQ(names_a, names_b);
  for (const std::string& name : names_a) {
    SCOPED_TRACE(name);
    ASSERT_EQ(std::filesystem::is_directory(a / name), std::filesystem::is_directory(b / name));
    if (std::filesystem::is_directory(a / name)) {
      continue;
    }
    std::ifstream file_a(a / name, std::ios::binary);
    std::ifstream file_b(b / name, std::ios::binary);
    std::vector<char> chunk_a(1 << 20);
    std::vector<char> chunk_b(1 << 20);
    while (file_a || file_b) {
      file_a.read(chunk_a.data(), static_cast<std::streamsize>(chunk_a.size()));
      file_b.read(chunk_b.data(), static_cast<std::streamsize>(chunk_b.size()));
      ASSERT_EQ(file_a.gcount(), file_b.gcount());
      ASSERT_TRUE(std::equal(chunk_a.begin(), chunk_a.begin() + file_a.gcount(), chunk_b.begin()));
    }
  }
}

// A disc larger than one data file holds: the container spans two, each master block proven by
// the one before, and it inspects and imports exactly as its image.
class god_two_files_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new test::temp_dir;
    test::image_builder builder = test::demo_disc_builder();
    // More than 0xA1C4 data blocks, generated as they are written.
    // Each 8-byte word holds its own offset: cheap to make, and no two blocks alike.
    builder.file("data/big.bin", data_blocks_per_file * block_size + 3 * 1048576 + 5,
                 [](std::uint64_t offset, std::span<std::uint8_t> out) {
                   for (std::size_t i = 0; i < out.size(); ++i) {
                     const std::uint64_t at = offset + i;
                     out[i] = static_cast<std::uint8_t>((at & ~std::uint64_t{7}) >> (8 * (at & 7)));
                   }
                 });
    built = new test::built_image(builder.build());
    built->write(image());
    count = test::write_god_container(*built, header());
  }
  static void TearDownTestSuite() {
    delete built;
    delete dir;
  }
  static std::filesystem::path image() { return *dir / "disc.iso"; }
  static std::filesystem::path header() { return *dir / "0123ABCD"; }

  static inline test::temp_dir* dir = nullptr;
  static inline test::built_image* built = nullptr;
  static inline std::uint32_t count = 0;
};

TEST_F(god_two_files_test, inspects_and_imports_as_its_image) {
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::filesystem::file_size(test::god_data_file_of(header(), 0)), full_data_file_size);
  EXPECT_EQ(test::run_process(ZORIT_IMPORT_EXE, {"inspect", header()}),
            test::run_process(ZORIT_IMPORT_EXE, {"inspect", image()}));
  const std::filesystem::path from_image = *dir / "from-image";
  const std::filesystem::path from_container = *dir / "from-container";
  import_disc(image(), from_image, {}, test::demo_executable_identity());
  import_disc(header(), from_container, {}, test::demo_executable_identity());
  expect_same_tree(from_container, from_image);
  std::filesystem::remove_all(from_image);
  std::filesystem::remove_all(from_container);
}

// What a recording data file saw: the spans read and the spans hinted, with the file's number.
struct data_file_log {
  struct span {
    std::uint32_t file = 0;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool operator==(const span&) const = default;
  };
  std::vector<span> reads;
  std::vector<span> hints;
};

class recording_data_file final : public byte_source {
 public:
  recording_data_file(std::unique_ptr<byte_source> file, std::uint32_t index, data_file_log& log)
      : file_(std::move(file)), index_(index), log_(log) {}
  std::uint64_t size() const override { return file_->size(); }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    log_.reads.push_back({index_, offset, offset + out.size()});
    file_->read(offset, out);
  }
  void will_read(std::uint64_t offset, std::uint64_t length) const noexcept override {
    log_.hints.push_back({index_, offset, offset + length});
  }

 private:
  std::unique_ptr<byte_source> file_;
  std::uint32_t index_;
  data_file_log& log_;
};

class recording_data_files final : public god_data_files {
 public:
  recording_data_files(std::filesystem::path header, data_file_log& log)
      : header_(std::move(header)), log_(log) {}
  std::unique_ptr<byte_source> open(std::uint32_t index) const override {
    if (!present(index)) {
      return nullptr;
    }
    return std::make_unique<recording_data_file>(
        open_image_file(test::god_data_file_of(header_, index)), index, log_);
  }
  bool present(std::uint32_t index) const override {
    return std::filesystem::exists(test::god_data_file_of(header_, index));
  }

 private:
  std::filesystem::path header_;
  data_file_log& log_;
};

// A hint for the volume's bytes names, in each data file they lie in, the span from the first
// byte the reads of those bytes then take to the last: inside a group, across groups (over
// their digests) and across the two data files; a hint past the end stops at the end.
TEST_F(god_two_files_test, a_read_ahead_hint_spans_what_the_reads_then_take) {
  data_file_log log;
  const recording_data_files files(header(), log);
  const std::unique_ptr<byte_source> header_file = open_image_file(header());
  const std::unique_ptr<byte_source> container = open_god_container(*header_file, files);
  const std::uint64_t size = container->size();
  const std::uint64_t group_data = data_blocks_per_group * block_size;
  const std::uint64_t file_data = data_blocks_per_file * block_size;
  struct hint {
    const char* name;
    std::uint64_t offset;
    std::uint64_t length;
  };
  const std::vector<hint> hints = {
      {"one byte", 0, 1},
      {"across a block", 4095, 2},
      {"across a group", group_data - 10, 20},
      {"over several groups, from a group's middle", 3 * group_data + 5, 2 * group_data},
      {"across the data files", file_data - 100, 200},
      {"past the end", size - 5, 100},
  };
  for (const hint& h : hints) {
    SCOPED_TRACE(h.name);
    log = {};
    container->will_read(h.offset, h.length);
    const std::vector<data_file_log::span> hinted = log.hints;
    log = {};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::min(h.length, size - h.offset)));
    container->deferred_proof()->read_unproven(h.offset, out);
    std::vector<data_file_log::span> spans;
    for (const data_file_log::span& read : log.reads) {
      if (spans.empty() || spans.back().file != read.file) {
        spans.push_back(read);
      }
      spans.back().begin = std::min(spans.back().begin, read.begin);
      spans.back().end = std::max(spans.back().end, read.end);
    }
    EXPECT_EQ(hinted, spans);
  }
  log = {};
  container->will_read(size, 10);
  container->will_read(0, 0);
  EXPECT_TRUE(log.hints.empty());
}

TEST_F(god_two_files_test, damage_in_the_second_file_is_found) {
  const std::filesystem::path data1 = test::god_data_file_of(header(), 1);
  const bytes master = test::read_file<bytes>(data1);
  // The second master block, proven by the first one's link.
  test::patch_file(data1, 100 * digest_size, {0x01});
  EXPECT_EQ(inspect_outcome(header()), disc_messages::god_damaged);
  test::patch_file(data1, 100 * digest_size, {master[100 * digest_size]});
  EXPECT_EQ(inspect_outcome(header()), "");

  // A data block in the second file: import refuses it and leaves nothing.
  const std::uint64_t offset = data_block_offset(100) + 1;
  const std::uint8_t before = master[static_cast<std::size_t>(offset)];
  test::patch_file(data1, offset, {static_cast<std::uint8_t>(before ^ 0xFF)});
  const std::filesystem::path out = *dir / "out";
  EXPECT_EQ(test::outcome_of(
                [&] { import_disc(header(), out, {}, test::demo_executable_identity()); }, ""),
            disc_messages::god_damaged);
  EXPECT_FALSE(std::filesystem::exists(out));
  test::patch_file(data1, offset, {before});

  // A missing second file, and an extra third one.
  std::filesystem::rename(data1, *dir / "aside");
  EXPECT_EQ(inspect_outcome(header()), disc_messages::god_damaged);
  std::filesystem::rename(*dir / "aside", data1);
  test::write_file(test::god_data_file_of(header(), 2), "");
  EXPECT_EQ(inspect_outcome(header()), disc_messages::god_damaged);
  std::filesystem::remove(test::god_data_file_of(header(), 2));
  EXPECT_EQ(inspect_outcome(header()), "");
}

}  // namespace
}  // namespace zorit
