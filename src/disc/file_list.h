// The directory walk: turns the XDVDFS tree of an opened image into the sorted list of the
// disc's files. Every node, name and extent is checked before use, cycles and duplicates
// are refused, and the walk holds at most max_disc_entries entries and one directory
// extent of at most max_directory_size bytes at a time. It never recurses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "disc/disc_image.h"

namespace zorit {

inline constexpr std::uint32_t min_directory_size = 14;
inline constexpr std::uint32_t max_directory_size = 0x2000000;
inline constexpr std::size_t max_disc_entries = 100000;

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

// True when `a` sorts before `b` in path order. Both are generic disc paths.
bool path_order_less(std::string_view a, std::string_view b);

}  // namespace zorit
