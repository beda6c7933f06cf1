/*
 * Reads a folder tree into a map that tests can compare before and after an operation, and offers
 * the small file and link helpers for setting up such trees. File contents pass through read_file
 * in binary mode, so the comparison is byte for byte.
 */
#include "support/tree_snapshot.h"

#include <fstream>
#include <iterator>

namespace zorit::test {

std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  // A missing root has to return here, because the iterator below would throw on it.
  if (!std::filesystem::exists(std::filesystem::symlink_status(root, error))) {
    return entries;
  }
  for (std::filesystem::recursive_directory_iterator it(root), end; it != end; ++it) {
    const std::string name = it->path().lexically_relative(root).generic_string();
    // This status does not follow links, so a link to a folder is recorded as a link, not as
    // "dir".
    const auto status = it->symlink_status();
    if (std::filesystem::is_symlink(status)) {
      entries[name] = "link:" + std::filesystem::read_symlink(it->path()).generic_string();
    } else if (std::filesystem::is_directory(status)) {
      entries[name] = "dir";
    } else if (std::filesystem::is_regular_file(status)) {
      entries[name] = "file:" + read_file(it->path());
    } else {
      entries[name] = "other";
    }
  }
  return entries;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Existing content is replaced, and the temporary stream closes before the function returns, so a
// following read sees the bytes.
void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_directory_symlink(target, link, error);
  return !error && std::filesystem::is_symlink(std::filesystem::symlink_status(link, error));
}

}  // namespace zorit::test
