#include "import/destination.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

#include "import/messages.h"
#include "platform/errors.h"
#include "platform/path_queries.h"
#include "platform/paths.h"

namespace zorit {
namespace {

// The link guard on a path that is absolute already: the same split of the path as the one the
// destination is created and removed along.
void refuse_links(const std::filesystem::path& absolute) {
  const platform::rooted_path split = platform::split_absolute(absolute);
  for (std::size_t count = split.names.size() + 1; count-- > 0;) {
    const std::filesystem::path component = split.leading(count);
    std::error_code error;
    const platform::component_state state = platform::examine_component(component, error);
    platform::raise_if(error, import_messages::cannot_inspect, component);
    if (state == platform::component_state::link) {
      throw std::runtime_error(import_messages::links_refused);
    }
    if (state == platform::component_state::cloud) {
      throw std::runtime_error(import_messages::cloud_folder_refused);
    }
  }
}

// Raises the failure of a folder-tree call, if any: a link where a folder was needed is refused
// in the tool's own words, anything else is a file_system_error for `operation` and `path`.
void raise_tree_error(const std::error_code& error, const char* operation,
                      const std::filesystem::path& path) {
  if (error == platform::errc::link_in_path) {
    throw std::runtime_error(import_messages::links_refused);
  }
  if (error == platform::errc::cloud_folder_in_path) {
    throw std::runtime_error(import_messages::cloud_folder_refused);
  }
  platform::raise_if(error, operation, path);
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  const platform::entry_kind kind = platform::status(path, error);
  platform::raise_if(error, import_messages::exists_operation, path);
  return kind != platform::entry_kind::absent;
}

std::filesystem::path absolute_form(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = platform::absolute_path(path, error);
  platform::raise_if(error, import_messages::absolute_operation, path);
  return absolute;
}

}  // namespace

void check_destination_form(const std::filesystem::path& typed) {
  if (typed.empty()) {
    throw std::runtime_error(import_messages::destination_empty);
  }
  const char* refusal = nullptr;
  switch (platform::classify_destination(typed)) {
    case platform::destination_form::usable:
      return;
    case platform::destination_form::device_path:
      refusal = import_messages::device_path;
      break;
    case platform::destination_form::forbidden_character:
      refusal = import_messages::forbidden_character;
      break;
    case platform::destination_form::reserved_name:
      refusal = import_messages::reserved_name;
      break;
    case platform::destination_form::trailing_dot_or_space:
      refusal = import_messages::trailing_dot_or_space;
      break;
  }
  throw std::runtime_error(std::string(refusal) + ": \"" + platform::narrow_path(typed) + "\"");
}

void check_import_destination(const std::filesystem::path& path) {
  // An empty path names nothing to examine.
  if (!path.empty()) {
    refuse_links(absolute_form(path));
  }
}

destination::destination(const std::filesystem::path& typed) : path_(absolute_form(typed)) {
  refuse_links(path_);
  if (path_exists(path_)) {
    throw std::runtime_error(import_messages::destination_exists);
  }
}

std::uint64_t destination::available_space() const {
  std::error_code error;
  const std::uint64_t available = platform::available_space(path_, error);
  platform::raise_if(error, import_messages::space_operation, path_);
  return available;
}

void destination::create() {
  const platform::rooted_path split = platform::split_absolute(path_);
  if (split.names.empty()) {
    throw std::runtime_error(import_messages::destination_exists);  // a volume's root
  }
  const std::filesystem::path parent_path = split.leading(split.names.size() - 1);
  std::error_code error;
  const platform::folder_handle parent = platform::open_folder_path(parent_path, true, error);
  raise_tree_error(error, import_messages::create_directories_operation, parent_path);
  // A folder put in the new one's place meanwhile is neither written into nor removed.
  platform::folder_handle folder = platform::create_folder(parent, split.names.back(), error);
  if (error == platform::errc::folder_exists || error == platform::errc::folder_replaced) {
    throw std::runtime_error(import_messages::cannot_create_destination);
  }
  raise_tree_error(error, import_messages::create_directory_operation, path_);
  folder_ = std::move(folder);
  created_ = folder_.identity();
  was_created_ = true;
}

platform::new_file destination::create_file(const std::filesystem::path& relative) {
  const std::filesystem::path target = path_ / relative;
  std::error_code error;
  const platform::folder_handle target_folder =
      platform::open_folder_below(folder_, relative.parent_path(), true, error);
  if (error) {
    found_foreign_folder_ = error == platform::errc::folder_replaced;
    raise_tree_error(error, import_messages::create_directories_operation, target.parent_path());
  }
  refuse_links(target);
  if (path_exists(target)) {
    throw std::runtime_error(import_messages::file_exists);
  }
  // Any other failure to create the file shows as the failure of its first write or close.
  platform::new_file output = platform::create_file(target_folder, relative.filename(), error);
  if (error == std::errc::file_exists) {
    throw std::runtime_error(import_messages::file_exists);
  }
  return output;
}

void destination::remove_after_failure() {
  // Nothing this run holds stays open inside the destination while it is removed.
  folder_.close();
  if (!was_created_ || found_foreign_folder_ || !path_exists(path_)) {
    return;
  }
  // A link on the way to it makes its resolved form differ: then it is left where it is.
  std::error_code error;
  const std::filesystem::path resolved = platform::resolved_path(path_, error);
  platform::raise_if(error, import_messages::resolve_operation, path_);
  if (resolved != path_) {
    return;
  }
  refuse_links(path_);
  const platform::rooted_path split = platform::split_absolute(path_);
  const platform::folder_handle parent =
      platform::open_folder_path(split.leading(split.names.size() - 1), false, error);
  raise_tree_error(error, import_messages::remove_all_operation, path_);
  platform::remove_folder_tree(parent, split.names.back(), created_, error);
  if (error != platform::errc::not_that_folder) {
    platform::raise_if(error, import_messages::remove_all_operation, path_);
  }
}

}  // namespace zorit
