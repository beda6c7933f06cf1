// A second, deliberately plain implementation of opening an image and walking its directory
// tree, for the fuzz target to compare the tool's against. It works on the image in memory,
// keeps whole paths and whole extents, and sorts by splitting paths into components, so it
// shares no shortcut with the tool's walk. It is meant for the small images of fuzzing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "walk_input.h"

namespace zorit::fuzz {

struct reference_file {
  std::string path;  // components joined by "/"
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

struct reference_result {
  std::string failure;  // the message; empty on success
  std::uint64_t partition_base = 0;
  std::uint32_t root_sector = 0;
  std::uint32_t root_size = 0;
  std::vector<reference_file> files;
};

// Fills partition_base and the root fields, or failure.
reference_result reference_open(const image_layout& image);
// Fills files, or failure; `opened` is the result of reference_open.
reference_result reference_walk(const image_layout& image, const reference_result& opened);

}  // namespace zorit::fuzz
