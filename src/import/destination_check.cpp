/*
 * Two independent checks on where an import may write, both of which return quietly on success and
 * throw on refusal. One judges the typed path by its form alone, while the other walks from the
 * full path up to its root and stops at the first link or failed query.
 */
#include "import/destination_check.h"

#include <stdexcept>
#include <string>

#include "platform/errors.h"
#include "platform/path_queries.h"
#include "platform/paths.h"

namespace zorit {

void check_import_destination(const std::filesystem::path& path) {
  // An empty path names nothing to examine.
  if (path.empty()) {
    return;
  }
  // The same split of the path as the one the import creates and removes along.
  std::error_code error;
  const std::filesystem::path absolute = platform::absolute_path(path, error);
  platform::raise_if(error, "absolute", path);
  const platform::rooted_path split = platform::split_absolute(absolute);
  // The count runs from all the names down to zero, so a path of two names is examined at 2, 1 and
  // 0, the last being the root alone. Testing before the decrement lets the unsigned counter reach
  // zero inside the loop.
  for (std::size_t count = split.names.size() + 1; count-- > 0;) {
    const std::filesystem::path component = split.leading(count);
    const platform::component_state state = platform::examine_component(component, error);
    platform::raise_if(error, "Cannot inspect import destination", component);
    if (state == platform::component_state::link) {
      throw std::runtime_error("Import destination must not contain symbolic links or junctions");
    }
  }
}

void check_destination_form(const std::filesystem::path& typed) {
  const char* refusal = nullptr;
  switch (platform::classify_destination(typed)) {
    case platform::destination_form::usable:
      return;
    case platform::destination_form::device_path:
      refusal = "Import destination must not be a device path";
      break;
    case platform::destination_form::reserved_name:
      refusal = "Import destination must not use a reserved device name";
      break;
    case platform::destination_form::trailing_dot_or_space:
      refusal = "Import destination names must not end in a dot or a space";
      break;
  }
  throw std::runtime_error(std::string(refusal) + ": \"" + platform::narrow_path(typed) + "\"");
}

}  // namespace zorit
