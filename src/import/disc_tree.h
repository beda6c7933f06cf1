// The entries an import makes below its folder: every disc file at its disc path and every folder
// on those paths, nothing else. A removal takes only these, and a finished copy holds only these.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "disc/directory_walk.h"
#include "verify/disc_file_lists.h"

namespace zorit {

class disc_tree {
 public:
  enum class kind { none, file, folder };

  // Adds the file at `relative` (a disc path) and the folders above it.
  void add_file(const std::filesystem::path& relative);
  // What the tree holds at `relative`.
  kind kind_of(const std::filesystem::path& relative) const;
  // The names right inside the folder `relative` (empty for the top), none for any other path.
  const std::set<std::filesystem::path>& names_in(const std::filesystem::path& relative) const;

 private:
  std::set<std::filesystem::path> files_;
  std::map<std::filesystem::path, std::set<std::filesystem::path>> folders_{{{}, {}}};
};

// The trees of any disc an import may have made: the disc walked as `files` and, with `lists`,
// every list's files.
disc_tree trees_of(const std::vector<disc_file>& files, disc_file_lists lists);

}  // namespace zorit
