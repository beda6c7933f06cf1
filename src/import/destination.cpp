#include "import/destination.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

#include "import/messages.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/image_input.h"
#include "platform/paths.h"

namespace zorit {
namespace {

// The link guard on a path that is absolute already: the same split of the path as the one the
// destination is created and removed along.
void refuse_links(const std::filesystem::path& absolute) {
  const platform::rooted_path split = platform::split_absolute(absolute);
  for (std::size_t count = split.names.size() + 1; count-- > 0;) {
    if (platform::examine_component(split.leading(count)) == platform::component_state::link) {
      throw std::runtime_error(import_messages::links_refused);
    }
  }
}

[[noreturn]] void raise_tree_error(const platform::tree_error& error, const char* operation,
                                   const std::filesystem::path& path) {
  if (error.link) {
    throw std::runtime_error(import_messages::links_refused);
  }
  throw file_system_error(operation, path, error.code);
}

bool path_exists(const std::filesystem::path& path) {
  return platform::status(path, import_messages::exists_operation) != platform::entry_kind::absent;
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
    refuse_links(platform::absolute_path(path));
  }
}

destination::destination(const std::filesystem::path& typed)
    : path_(platform::absolute_path(typed)) {
  refuse_links(path_);
  if (path_exists(path_)) {
    throw std::runtime_error(import_messages::destination_exists);
  }
}

std::uint64_t destination::available_space() const {
  return platform::available_space(path_);
}

void destination::create() {
  const platform::rooted_path split = platform::split_absolute(path_);
  if (split.names.empty()) {
    throw std::runtime_error(import_messages::destination_exists);  // a volume's root
  }
  const std::filesystem::path parent_path = split.leading(split.names.size() - 1);
  platform::tree_error tree;
  const platform::folder_handle parent = platform::open_folder_path(parent_path, true, tree);
  if (!parent) {
    raise_tree_error(tree, import_messages::create_directories_operation, parent_path);
  }
  // A folder put in the new one's place meanwhile is neither written into nor removed.
  platform::create_outcome outcome = platform::create_outcome::failed;
  platform::folder_handle folder =
      platform::create_folder(parent, split.names.back(), outcome, tree);
  switch (outcome) {
    case platform::create_outcome::failed:
      raise_tree_error(tree, import_messages::create_directory_operation, path_);
    case platform::create_outcome::exists:
    case platform::create_outcome::replaced:
      throw std::runtime_error(import_messages::cannot_create_destination);
    case platform::create_outcome::created:
      break;
  }
  folder_ = std::move(folder);
  created_ = folder_.identity();
  was_created_ = true;
}

platform::new_file destination::create_file(const std::filesystem::path& relative) {
  const std::filesystem::path target = path_ / relative;
  platform::tree_error tree;
  const platform::folder_handle target_folder =
      platform::open_folder_below(folder_, relative.parent_path(), true, tree);
  if (!target_folder) {
    found_foreign_folder_ = tree.replaced;
    raise_tree_error(tree, import_messages::create_directories_operation, target.parent_path());
  }
  refuse_links(target);
  if (path_exists(target)) {
    throw std::runtime_error(import_messages::file_exists);
  }
  bool taken = false;
  platform::new_file output = platform::create_file(target_folder, relative.filename(), taken);
  if (taken) {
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
  if (error) {
    throw file_system_error(import_messages::resolve_operation, path_, error);
  }
  if (resolved != path_) {
    return;
  }
  refuse_links(path_);
  const platform::rooted_path split = platform::split_absolute(path_);
  platform::tree_error tree;
  const platform::folder_handle parent =
      platform::open_folder_path(split.leading(split.names.size() - 1), false, tree);
  if (!parent) {
    raise_tree_error(tree, import_messages::remove_all_operation, path_);
  }
  if (platform::remove_folder_tree(parent, split.names.back(), created_, error) ==
      platform::removal::failed) {
    throw file_system_error(import_messages::remove_all_operation, path_, error);
  }
}

}  // namespace zorit
