// Test support: named disc images for the directory walk, well-formed ones in every node
// layout, filler and partition offset, and every hostile shape the walk must refuse. The
// walk's unit tests check each one; the fuzz corpus generator turns them into seeds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/disc/image_builder.h"

namespace zorit::test {

struct walk_shape {
  std::string name;
  std::function<built_image()> build;
  bool seed = true;  // small enough for the fuzz corpus
};

const std::vector<walk_shape>& walk_shapes();
// The shape of that name; throws std::out_of_range for an unknown name.
const walk_shape& find_walk_shape(const std::string& name);

// A tree of `entries` entries in all (directories and zero-length files), spread over
// directories of at most `per_directory` entries each, as large discs are.
image_builder wide_tree(std::size_t entries, std::size_t per_directory = 1000);

// A mixed tree: nested and empty directories, empty and non-empty files, names of several
// lengths, and one directory with enough entries to span several sectors.
image_builder mixed_tree();

// An image whose root directory extent is `extent`, declared `declared_size` bytes long.
built_image image_with_root_extent(const bytes& extent, std::uint32_t declared_size);

// `size` bytes of `filler` with each encoded node copied in at its offset.
bytes extent_of(const std::vector<std::pair<std::uint32_t, bytes>>& nodes, std::size_t size,
                std::uint8_t filler = 0);

}  // namespace zorit::test
