#include "platform/paths.h"

namespace zorit::platform {

std::filesystem::path absolute_path(const std::filesystem::path& path, std::error_code& error) {
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) {
    return {};
  }
  absolute = absolute.lexically_normal();
  // "out/" names the same folder as "out"; kept literally, its parent would be itself.
  while (!absolute.has_filename() && absolute.has_relative_path()) {
    absolute = absolute.parent_path();
  }
  return absolute;
}

std::filesystem::path rooted_path::leading(std::size_t count) const {
  std::filesystem::path path = root;
  for (std::size_t i = 0; i < count && i < names.size(); ++i) {
    path /= names[i];
  }
  return path;
}

rooted_path split_absolute(const std::filesystem::path& absolute) {
  rooted_path split{absolute.root_path(), {}};
  for (const auto& element : absolute.relative_path()) {
    if (!element.empty()) {
      split.names.push_back(element);
    }
  }
  return split;
}

std::filesystem::path resolved_path(const std::filesystem::path& absolute, std::error_code& error) {
  return std::filesystem::weakly_canonical(absolute, error);
}

destination_form classify_destination(const std::filesystem::path&) {
  return destination_form::usable;
}

}  // namespace zorit::platform
