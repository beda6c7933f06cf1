#include "support/host/links.h"

#include "support/host/files.h"

namespace zorit::test {

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  if (!make_symbolic_link(target, link)) {
    return false;
  }
  if (shows_as_link(link)) {
    return true;
  }
  // A link the system does not show as one (wine: to a file, or to nothing) would stand for
  // something else in the test; it goes again.
  remove_tree(link);
  return false;
}

}  // namespace zorit::test
