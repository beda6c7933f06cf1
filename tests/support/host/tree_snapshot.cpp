#include "support/host/tree_snapshot.h"

#include <system_error>

#include "support/host/files.h"
#include "support/host/links.h"

namespace zorit::test {
namespace {

// Walks by hand rather than with recursive_directory_iterator: on Windows std::filesystem takes
// a link to a folder for the folder and would walk into it.
void record(const std::filesystem::path& root, const std::filesystem::path& folder,
            std::map<std::string, std::string>& entries) {
  std::error_code error;
  std::filesystem::directory_iterator entries_of(folder, error);
  if (error && folder == folder.root_path()) {
    // A drive's root lists no "." and "..", so Windows finds nothing at all in an empty one.
    return;
  }
  if (error) {
    throw std::filesystem::filesystem_error("snapshot", folder, error);
  }
  for (const auto& entry : entries_of) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    if (shows_as_link(entry.path())) {
      entries[name] = "link:" + link_target(entry.path());
    } else if (entry.is_directory()) {
      entries[name] = "dir";
      record(root, entry.path(), entries);
    } else if (entry.is_regular_file()) {
      entries[name] = "file:" + read_file(entry.path());
    } else {
      entries[name] = "other";
    }
  }
}

}  // namespace

std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(root, error))) {
    return entries;
  }
  record(root, root, entries);
  return entries;
}

}  // namespace zorit::test
