// The directory walk: turns the XDVDFS tree of an opened image into the sorted list of the
// disc's files. Every node, name and extent is checked before use, cycles and duplicates
// are refused, and whatever the disc says the walk holds at most max_disc_entries entries,
// paths of at most max_disc_path_length characters and one directory extent of at most
// max_directory_size bytes at a time. It never recurses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/disc_image.h"
#include "disc/layout.h"

namespace zorit {

// A smaller extent cannot hold even one entry's header.
inline constexpr std::uint32_t min_directory_size = directory_entry::header_size;
inline constexpr std::uint32_t max_directory_size = 0x2000000;
inline constexpr std::size_t max_disc_entries = 100000;
// Longest disc path, in characters with its separators. Without a bound, a chain of nested
// directories with long names makes the paths, and so the list's memory, grow with the
// square of the number of entries.
inline constexpr std::size_t max_disc_path_length = 1024;

struct disc_file {
  std::filesystem::path path;  // relative to the disc root, preferred separators
  std::uint64_t offset = 0;    // absolute byte offset in the image file
  std::uint32_t size = 0;
};

// Files only, in path order (component by component, case-sensitive; a separator sorts
// before every other character), no two paths equal when ASCII case is folded. Raises the
// walk's runtime errors and those of read_extent.
std::vector<disc_file> list_files(const disc_image& image);

// The case-folded generic form of a disc path ("/" between components, A-Z lowered), as the
// walk's duplicate test and the executable lookup compare it.
std::string entry_key(const std::filesystem::path& path);

}  // namespace zorit
