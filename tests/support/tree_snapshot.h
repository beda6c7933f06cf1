// What a folder tree holds, for proving that an operation left it exactly as it was: every
// entry's relative path with its kind and its content (file bytes, link target). Links are
// recorded, never followed.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zorit::test {

// Relative generic path -> "dir", "file:<bytes>", "link:<target>" or "other". A missing root
// gives an empty map.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// Makes `link` a symbolic link to `target` (usually a folder) that the system shows as a link:
// a reparse point on Windows. False, and no link left, when the system or the user may not make
// one, or when the system would not show it as a link (wine: a link to a file or to nothing);
// then the test, or the case, that needs it skips.
bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link);

// What another process that may write the parent can put in place of a folder just made, once
// it has moved that folder away: `make` builds it at the given path and returns false when it
// cannot be done here. `link` tells the one that is a link (to `elsewhere`).
struct stand_in {
  const char* name;
  std::function<bool(const std::filesystem::path& at)> make;
  bool link = false;
};
std::vector<stand_in> stand_ins(const std::filesystem::path& elsewhere);

}  // namespace zorit::test
