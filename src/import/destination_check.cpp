#include "import/destination_check.h"

#include <stdexcept>
#include <system_error>

#include "platform/errors.h"
#include "platform/files.h"

namespace zorit {

void check_import_destination(const std::filesystem::path& path) {
  // An empty path names nothing to examine.
  if (path.empty()) {
    return;
  }
  std::error_code error;
  std::filesystem::path component = std::filesystem::absolute(path, error);
  if (error) {
    throw file_system_error("absolute", path, error);
  }
  while (!component.empty()) {
    if (platform::examine_component(component) == platform::component_state::link) {
      throw std::runtime_error("Import destination must not contain symbolic links or junctions");
    }
    std::filesystem::path parent = component.parent_path();
    if (parent == component) {
      break;
    }
    component = std::move(parent);
  }
}

}  // namespace zorit
