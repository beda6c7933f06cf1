// Benchmark discs made from a fixed seed: a realistic game disc of about 2 GiB, a large one of
// about 8 GiB and a disc of exactly 100,000 entries. Each is one list of files that becomes both an
// XDVDFS image and the same files as a plain folder tree, so that an import can be timed against
// `cp -r`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/disc/image_builder.h"

namespace zorit::bench {

struct generated_file {
  std::string path;  // "/"-separated, relative to the disc root
  std::uint64_t size = 0;
  std::uint64_t seed = 0;        // content seed; unused for the executable
  bool demo_executable = false;  // the demo default.xex, which the default build accepts
};

struct disc_plan {
  std::vector<generated_file> files;
  std::uint64_t total_bytes() const;
  // Files plus the distinct directories above them, the root not counted.
  std::uint64_t entry_count() const;
};

// About 2 GiB: default.xex, 20 files of 30 to 50 MiB and 180 of 1 to 12 MiB in 8 folders,
// 4,000 files of 1 to 16 KiB in 100 folders two levels deep and a flat folder of 1,000 more.
disc_plan realistic_disc(std::uint64_t seed);

// About 8 GiB, a dual-layer disc's worth: default.xex, 24 files of 200 to 360 MiB and 200 of
// 1 to 12 MiB in 8 folders, and 4,000 files of 1 to 16 KiB in 40 folders.
disc_plan large_disc(std::uint64_t seed);

// 100,000 entries in all, files and directories, spread over directories so that every
// extent stays far below the 16-bit node offset limit.
disc_plan many_entries_disc(std::uint64_t seed);

// The image holds the files' data in path order, the order in which an import reads them.
zorit::test::built_image build_image(const disc_plan& plan);

// Writes every file of the plan under `root`, with the bytes the image holds.
void write_tree(const disc_plan& plan, const std::filesystem::path& root);

}  // namespace zorit::bench
