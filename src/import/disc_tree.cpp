/*
 * Builds an in-memory tree of disc paths and answers lookups in it. A set holds the files and a
 * map ties each folder to the names right inside it; both are keyed by the same plain spelling, so
 * insertion and lookup agree.
 */
#include "import/disc_tree.h"

namespace zorit {
namespace {

// `relative` with its empty and "." elements left out, so that each path has one spelling.
std::filesystem::path plain_form(const std::filesystem::path& relative) {
  std::filesystem::path plain;
  for (const auto& element : relative) {
    if (!element.empty() && element != ".") {
      plain /= element;
    }
  }
  return plain;
}

}  // namespace

void disc_tree::add_file(const std::filesystem::path& relative) {
  std::filesystem::path folder;
  const std::filesystem::path plain = plain_form(relative);
  for (const auto& element : plain) {
    // For a/b.bin this puts a under the empty top path, then b.bin under a. Sets absorb repeated
    // paths.
    folders_[folder].insert(element);
    folder /= element;
  }
  files_.insert(plain);
}

disc_tree::kind disc_tree::kind_of(const std::filesystem::path& relative) const {
  const std::filesystem::path plain = plain_form(relative);
  if (files_.count(plain) != 0) {
    return kind::file;
  }
  // The top is a key from the start but answers none.
  return !plain.empty() && folders_.count(plain) != 0 ? kind::folder : kind::none;
}

const std::set<std::filesystem::path>& disc_tree::names_in(
    const std::filesystem::path& relative) const {
  // Static, so the returned reference outlives the call.
  static const std::set<std::filesystem::path> none;
  const auto found = folders_.find(plain_form(relative));
  return found == folders_.end() ? none : found->second;
}

disc_tree trees_of(const std::vector<disc_file>& files, disc_file_lists lists) {
  disc_tree tree;
  for (const disc_file& file : files) {
    tree.add_file(file.path);
  }
  for (const disc_file_list& list : lists) {
    for (const listed_file& file : list.files) {
      tree.add_file(disc_path_of(file.path));
    }
  }
  return tree;
}

}  // namespace zorit
