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

// What another process saw when it tried to put a stand-in where a folder was just made.
struct swap_outcome {
  bool held = false;     // the system kept the folder where it was (it is held open)
  bool possible = true;  // the stand-in could be made here
  std::map<std::string, std::string> before;  // the stand-in's content once made
};

// Moves the folder `at` to `moved` and, unless the system refuses the move, makes `c` at `at`.
swap_outcome swap_for_stand_in(const std::filesystem::path& at, const std::filesystem::path& moved,
                               const stand_in& c);

// Runs `hook` right after the folder tree made a folder (platform::set_folder_made_hook), for
// one scope.
class folder_made_hook {
 public:
  explicit folder_made_hook(std::function<void(const std::filesystem::path& name)> hook);
  ~folder_made_hook();
  folder_made_hook(const folder_made_hook&) = delete;
  folder_made_hook& operator=(const folder_made_hook&) = delete;
};

}  // namespace zorit::test
