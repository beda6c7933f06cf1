/*
 * Finds out by trial whether directory symbolic links can be made in a folder: it makes one,
 * checks it and removes it.
 */
#include "support/system.h"

#include <system_error>

namespace zorit::test {

bool can_create_symlinks(const std::filesystem::path& folder) {
  const auto link = folder / "zorit-symlink-probe";
  std::error_code error;
  std::filesystem::create_directory_symlink(folder, link, error);
  const bool made = !error && std::filesystem::is_symlink(link, error);
  std::filesystem::remove(link, error);
  return made;
}

}  // namespace zorit::test
