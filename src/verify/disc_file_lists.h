// The file lists of the accepted disc, fixed when the tool is built (ZORIT_DISC_FILE_LISTS):
// each names every file of one accepted release with its SHA-256. A disc is accepted when its
// paths are exactly those of one list, and then each of its files must carry that list's
// digest. No lists means that only the executable is proven.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disc/directory_walk.h"

namespace zorit {

struct listed_file {
  std::string_view path;    // relative to the disc root, '/' between components
  std::string_view digest;  // SHA-256, 64 lower-case hexadecimal characters
};

struct disc_file_list {
  std::string_view name;  // the list's file name, for the maintainer
  std::span<const listed_file> files;
};

using disc_file_lists = std::span<const disc_file_list>;

// The build's lists (generated from ZORIT_DISC_FILE_LISTS by cmake/DiscFileLists.cmake).
disc_file_lists accepted_disc_file_lists();

// A disc path in the lists' form: its components joined by '/', letter case kept.
std::string listed_path(const std::filesystem::path& disc_path);
// Path order on listed paths, the order of the disc's walk: component by component, so that
// '/' sorts before every other character (lists themselves are sorted in byte order).
bool listed_path_less(std::string_view a, std::string_view b);
// A listed path with the platform's separators, as messages name it.
std::filesystem::path disc_path_of(std::string_view listed);

// The digests a disc's files must have: for each list whose paths are exactly the disc's (two
// releases may share every path and differ in content), one digest per file in the order of
// the walk. The disc is accepted when its files match every digest of any one of them.
using candidate_digests = std::vector<std::vector<std::string_view>>;

// The candidates for `files` (a disc's walk, in path order); none when `lists` is empty.
// Otherwise, when no list has exactly the disc's paths, raises "Disc files do not match the
// accepted disc" naming the first path, in path order, that the disc lacks or has in excess
// against the list it differs least from (the first of equals).
candidate_digests listed_digests(const std::vector<disc_file>& files, disc_file_lists lists);

}  // namespace zorit
