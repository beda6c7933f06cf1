#include "import/destination.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/file_system_error.h"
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
    raise_if(error, import_messages::cannot_inspect, component);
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
  raise_if(error, operation, path);
}

// The code a folder that vanished is reported with: "file not found", which is 2 both as an
// errno value (ENOENT) and as a Windows code (ERROR_FILE_NOT_FOUND).
std::error_code missing_code() {
  return platform::system_error_code(2);
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  const platform::entry_kind kind = platform::status(path, error);
  raise_if(error, import_messages::exists_operation, path);
  return kind != platform::entry_kind::absent;
}

// What the marker of an unfinished import holds: the tool's mark and the destination's name, so
// that a marker copied from another destination's unfinished folder proves nothing here.
std::string marker_content_for(const std::filesystem::path& name) {
  return "zorit_import unfinished import of \"" + platform::narrow_path(name) + "\"\n";
}

std::filesystem::path absolute_form(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = platform::absolute_path(path, error);
  raise_if(error, import_messages::absolute_operation, path);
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

std::filesystem::path unfinished_import_path(const std::filesystem::path& destination) {
  std::filesystem::path sibling = destination;
  sibling += unfinished_suffix;
  return sibling;
}

bool is_unfinished_import(const std::filesystem::path& folder) {
  std::error_code error;
  return platform::examine_component(folder / unfinished_marker_name, error) !=
             platform::component_state::missing &&
         !error;
}

destination::destination(const std::filesystem::path& typed) : path_(absolute_form(typed)) {
  refuse_links(path_);
  if (path_exists(path_)) {
    throw std::runtime_error(import_messages::destination_exists);
  }
  unfinished_path_ = unfinished_import_path(path_);
  name_ = path_.filename();
  current_name_ = unfinished_path_.filename();
}

std::uint64_t destination::available_space() const {
  std::error_code error;
  const std::uint64_t available = platform::available_space(unfinished_path_, error);
  raise_if(error, import_messages::space_operation, path_);
  return available;
}

void destination::create() {
  const platform::rooted_path split = platform::split_absolute(path_);
  if (split.names.empty()) {
    throw std::runtime_error(import_messages::destination_exists);  // a volume's root
  }
  const std::filesystem::path parent_path = split.leading(split.names.size() - 1);
  std::error_code error;
  parent_ = platform::open_folder_path(parent_path, true, error);
  raise_tree_error(error, import_messages::create_directories_operation, parent_path);
  // Someone made the destination since it was checked: it is theirs.
  if (platform::examine_component(path_, error) != platform::component_state::missing) {
    raise_if(error, import_messages::cannot_inspect, path_);
    throw std::runtime_error(import_messages::cannot_create_destination);
  }
  remove_stale_unfinished();
  // A folder put in the new one's place meanwhile is neither written into nor removed.
  platform::folder_handle folder = platform::create_folder(parent_, current_name_, error);
  if (error == platform::errc::folder_exists || error == platform::errc::folder_replaced) {
    throw std::runtime_error(import_messages::cannot_create_destination);
  }
  raise_tree_error(error, import_messages::create_directory_operation, unfinished_path_);
  folder_ = std::move(folder);
  created_ = folder_.identity();
  was_created_ = true;
  marker_ = platform::run_marker::create(folder_, unfinished_marker_name, marker_content_for(name_),
                                         error);
  raise_if(error, import_messages::create_directory_operation, unfinished_path_);
}

// An unfinished folder of this destination that a run which died left behind: removed only when
// its marker proves it the tool's own and no live run holds that marker. Anything else under
// that name stays, and creating the unfinished folder then fails.
void destination::remove_stale_unfinished() {
  std::error_code error;
  platform::folder_handle stale = platform::open_folder_below(parent_, current_name_, false, error);
  if (!stale) {
    return;
  }
  platform::run_marker taken;
  const platform::run_marker::claim claim = platform::run_marker::examine(
      stale, unfinished_marker_name, marker_content_for(name_), taken, error);
  raise_if(error, import_messages::cannot_inspect, unfinished_path_ / unfinished_marker_name);
  if (claim != platform::run_marker::claim::stale) {
    return;
  }
  const platform::folder_identity identity = stale.identity();
  stale.close();
  platform::remove_folder_tree(parent_, current_name_, identity, error);
  if (error != platform::errc::not_that_folder) {
    raise_if(error, import_messages::remove_all_operation, unfinished_path_);
  }
}

// Proves that the unfinished folder, and each held folder on the way to `relative_folder`, still
// stand where they were made.
void destination::prove_held(const std::filesystem::path& relative_folder) {
  std::error_code error;
  if (!platform::still_at(parent_, current_name_, folder_, error)) {
    if (error || !path_exists(unfinished_path_)) {
      // Gone: named as the folder the next file needed.
      raise_tree_error(error ? error : missing_code(),
                       import_messages::create_directories_operation,
                       unfinished_path_ / relative_folder);
    }
    throw std::runtime_error(import_messages::cannot_create_destination);
  }
  std::filesystem::path reached = unfinished_path_;
  for (std::size_t level = 0; level < held_.size(); ++level) {
    const platform::folder_handle& above = level == 0 ? folder_ : held_[level - 1].handle;
    reached /= held_[level].name;
    if (!platform::still_at(above, held_[level].name, held_[level].handle, error)) {
      raise_if(error, import_messages::create_directories_operation, reached);
      // A link in its place is refused (and removed as a link); anything else there, a folder
      // or a mount over the name, is someone else's and keeps the destination from removal.
      const platform::component_state state = platform::examine_component(reached, error);
      raise_if(error, import_messages::cannot_inspect, reached);
      if (state == platform::component_state::link) {
        throw std::runtime_error(import_messages::links_refused);
      }
      found_foreign_folder_ = state == platform::component_state::plain;
      raise_if(found_foreign_folder_ ? platform::make_error_code(platform::errc::folder_replaced)
                                     : missing_code(),
               import_messages::create_directories_operation, reached);
    }
  }
}

platform::new_file destination::create_file(const std::filesystem::path& relative) {
  const std::filesystem::path target = unfinished_path_ / relative;
  std::vector<std::filesystem::path> names;
  for (const auto& element : relative.parent_path()) {
    if (!element.empty() && element != ".") {
      names.push_back(element);
    }
  }
  // Keeps the held folders this file's path shares; lets go of the others.
  std::size_t kept = 0;
  while (kept < held_.size() && kept < names.size() && held_[kept].name == names[kept]) {
    ++kept;
  }
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(kept), held_.end());
  prove_held(relative.parent_path());
  std::filesystem::path reached = unfinished_path_;
  for (std::size_t level = 0; level < names.size(); ++level) {
    reached /= names[level];
    if (level < kept) {
      continue;
    }
    // The folder is new: an import makes each folder once, as its first file needs it, so one
    // found already there was made by someone else.
    std::error_code error;
    platform::folder_handle made =
        platform::create_folder(level == 0 ? folder_ : held_.back().handle, names[level], error);
    if (error == platform::errc::folder_exists || error == platform::errc::folder_replaced) {
      found_foreign_folder_ = true;
      error = platform::errc::folder_replaced;
    }
    raise_tree_error(error, import_messages::create_directories_operation, reached);
    held_.push_back({names[level], std::move(made)});
  }
  refuse_links(target);
  if (path_exists(target)) {
    throw std::runtime_error(import_messages::file_exists);
  }
  // Any other failure to create the file shows as the failure of its first write or close.
  std::error_code error;
  platform::new_file output = platform::create_file(held_.empty() ? folder_ : held_.back().handle,
                                                    relative.filename(), error);
  if (error == std::errc::file_exists) {
    throw std::runtime_error(import_messages::file_exists);
  }
  return output;
}

void destination::finish() {
  prove_held({});
  held_.clear();
  std::error_code error;
  marker_.flush_volume(error);
  if (error) {
    throw std::runtime_error(import_messages::cannot_finish_file);
  }
  marker_.remove(folder_, unfinished_marker_name, error);
  raise_if(error, import_messages::remove_all_operation, unfinished_path_ / unfinished_marker_name);
  if (!platform::still_at(parent_, current_name_, folder_, error)) {
    raise_if(error, import_messages::cannot_inspect, unfinished_path_);
    throw std::runtime_error(import_messages::cannot_create_destination);
  }
  platform::rename_no_replace(parent_, current_name_, folder_, name_, error);
  if (error == std::errc::file_exists) {
    throw std::runtime_error(import_messages::destination_exists);
  }
  if (error == platform::errc::not_that_folder) {
    throw std::runtime_error(import_messages::cannot_create_destination);
  }
  raise_if(error, import_messages::create_directory_operation, path_);
  current_name_ = name_;
  // The rename itself reaches stable storage before the import is called complete.
  platform::flush_folder(parent_, error);
  if (error) {
    throw std::runtime_error(import_messages::cannot_finish_file);
  }
}

void destination::remove_after_failure() {
  // Nothing this run holds stays open inside the destination while it is removed.
  held_.clear();
  folder_.close();
  const std::filesystem::path made = path_.parent_path() / current_name_;
  if (!was_created_ || found_foreign_folder_ || !path_exists(made)) {
    return;
  }
  // A link on the way to it makes its resolved form differ: then it is left where it is.
  std::error_code error;
  const std::filesystem::path resolved = platform::resolved_path(made, error);
  raise_if(error, import_messages::resolve_operation, made);
  if (resolved != made) {
    return;
  }
  refuse_links(made);
  platform::remove_folder_tree(parent_, current_name_, created_, error);
  if (error != platform::errc::not_that_folder) {
    raise_if(error, import_messages::remove_all_operation, made);
  }
}

}  // namespace zorit
