#include "support/host/files.h"

namespace zorit::test {

void remove_tree(const std::filesystem::path& path) {
  std::error_code ignored;
  // Tests may leave read-only folders behind; remove_all removes links as links.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path, ignored);
}

}  // namespace zorit::test
