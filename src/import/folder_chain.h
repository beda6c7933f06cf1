// The folders an import makes below its unfinished folder, made as the disc's files need them in
// path order and each remembered by which folder it is; and the chain of those on the current
// file's path, whose outer held_levels and innermost stay open while any between are reached by
// name and proven by identity, so that a disc of any depth needs a fixed number of open folders.
#pragma once

#include <cstddef>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/folder_tree.h"

namespace zorit {

class folder_chain {
 public:
  // How a step ended. `at` is the folder concerned, below the unfinished folder.
  enum class outcome {
    reached,  // every folder stands where it was made, or was made
    missing,  // a folder made is gone from its name
    foreign,  // another folder stands at a name where this run made one or makes one
    link,     // a link stands there
    cloud,    // a folder a sync client keeps online stands there (Windows)
    failed,   // the system failed otherwise, with `error`
  };
  struct result {
    outcome what = outcome::reached;
    std::filesystem::path at;
    std::error_code error;
  };

  // A folder this run made: its path below the unfinished folder and which folder it is.
  struct made_folder {
    std::filesystem::path relative;
    platform::folder_identity identity;
  };

  // Proves that the folders of `folder` (a disc file's folder, below `top`) that the last path
  // shares still stand where they were made, then makes the others, each proven to be the one
  // made. On `reached`, innermost(top) holds `folder`.
  result reach(const platform::folder_handle& top, const std::filesystem::path& folder);

  // The folder the last reach() ended in: `top` for a file right inside it.
  const platform::folder_handle& innermost(const platform::folder_handle& top) const noexcept;

  // Proves every folder made to stand where it was made: reached by name from `top`, one
  // component at a time without following a link, and the very folder made.
  result prove_all(const platform::folder_handle& top) const;

  // Lets go of every folder held: Windows renames no folder while a handle below it is open.
  void let_go() noexcept { chain_.clear(); }

  // Every folder made, in the order made.
  const std::vector<made_folder>& made() const noexcept { return made_; }

 private:
  // One folder on the last path: which of made_ it is, and its handle while held.
  struct link {
    std::size_t made;
    platform::folder_handle handle;
  };
  static constexpr std::size_t held_levels = 8;

  result prove_chain(const platform::folder_handle& top);
  result make(const platform::folder_handle& top, const std::filesystem::path& relative);

  std::vector<link> chain_;  // the folders on the last path, outermost first
  std::vector<made_folder> made_;
};

}  // namespace zorit
