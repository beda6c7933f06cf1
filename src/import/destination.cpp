#include "import/destination.h"

#include <cassert>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "base/file_system_error.h"
#include "import/messages.h"
#include "platform/errors.h"
#include "platform/path_queries.h"
#include "platform/paths.h"

namespace zorit {
namespace {

// The link guard on a path that is absolute already: the same split of the path as the one the
// destination is created and removed along. The components are examined from the last to the
// root; once the last has been, a system that proves in one call that the folder holding it is
// reached without a link spares the others, which matters for a disc of many small files.
// Returns what the last component is.
platform::component_state refuse_links(const std::filesystem::path& absolute) {
  const platform::rooted_path split = platform::split_absolute(absolute);
  platform::component_state last = platform::component_state::missing;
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
    if (count == split.names.size()) {
      last = state;
      if (count > 0 && platform::reached_without_links(split.leading(count - 1))) {
        break;
      }
    }
  }
  return last;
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
constexpr std::string_view marker_mark = "zorit_import unfinished import of \"";
std::string marker_content_for(const std::filesystem::path& name) {
  return std::string(marker_mark) + platform::narrow_path(name) + "\"\n";
}

// Raises the foreign-entries sentence for `folder`, where they stay.
[[noreturn]] void raise_foreign(const std::filesystem::path& folder) {
  throw std::runtime_error(std::string(import_messages::foreign_entries) + ": \"" +
                           platform::narrow_path(folder) + "\"");
}

// Raises the failure of a removal, if any: entries left that no import makes in the tool's
// words, naming `folder`; a holder that outlasted the hold policy in the words of the rename's.
void raise_removal_error(const std::error_code& error, const std::filesystem::path& folder,
                         const std::filesystem::path& path) {
  if (error == platform::errc::foreign_entries_left) {
    raise_foreign(folder);
  }
  if (error == platform::errc::held_by_another_program) {
    throw std::runtime_error(import_messages::held_by_another_program);
  }
  raise_if(error, import_messages::remove_all_operation, path);
}

std::filesystem::path absolute_form(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = platform::absolute_path(path, error);
  raise_if(error, import_messages::absolute_operation, path);
  return absolute;
}

}  // namespace

destination::destination(const std::filesystem::path& typed) : path_(absolute_form(typed)) {
  refuse_links(path_);
  unfinished_path_ = unfinished_import_path(path_);
  name_ = path_.filename();
  current_name_ = unfinished_path_.filename();
  // A name the volume cannot hold would fail only at the final rename, after the whole copy.
  if (name_.native().size() > platform::longest_name(path_.parent_path())) {
    throw std::runtime_error(std::string(import_messages::name_too_long) + ": \"" +
                             platform::narrow_path(typed) + "\"");
  }
  if (path_exists(path_)) {
    repair_moved_import();
    throw std::runtime_error(import_messages::destination_exists);
  }
}

// A run that died right after it gave the folder the destination's name left its marker inside
// a complete, proven import: the marker goes, and the destination is the import it proves.
void destination::repair_moved_import() {
  std::error_code error;
  const platform::folder_handle folder = platform::open_folder_path(path_, false, error);
  if (!folder) {
    return;  // a file, or anything else that is no folder of the tool's
  }
  platform::run_marker taken;
  if (platform::run_marker::examine(folder, unfinished_marker_name, marker_content_for(name_),
                                    taken, error) == platform::run_marker::claim::stale) {
    taken.remove(folder, unfinished_marker_name, error);
    raise_if(error, import_messages::remove_all_operation, path_ / unfinished_marker_name);
    platform::flush_folder(folder, error);
  }
}

std::uint64_t destination::available_space() const {
  std::error_code error;
  const std::uint64_t available = platform::available_space(unfinished_path_, error);
  raise_if(error, import_messages::space_operation, path_);
  return available;
}

void destination::expect(disc_tree known) {
  known_ = std::move(known);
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
  // A folder put in the new one's place meanwhile is neither written into nor removed; one gone
  // before it could be opened was taken by another run for an empty stale one.
  platform::folder_handle folder = platform::create_folder(parent_, current_name_, error);
  if (error == platform::errc::folder_exists || error == platform::errc::folder_replaced ||
      platform::is_not_found(error)) {
    throw std::runtime_error(import_messages::cannot_create_destination);
  }
  raise_tree_error(error, import_messages::create_directory_operation, unfinished_path_);
  folder_ = std::move(folder);
  created_ = folder_.identity();
  enter(destination_stage::made);
  platform::keep_out_of_index(folder_);
  marker_ = platform::run_marker::create(folder_, unfinished_marker_name, marker_content_for(name_),
                                         error);
  // Another run that took the folder made for an empty stale one before it was marked removed it:
  // the name is theirs now.
  if (platform::is_not_found(error)) {
    throw std::runtime_error(import_messages::cannot_create_destination);
  }
  raise_if(error, import_messages::create_directory_operation, unfinished_path_);
  if (!platform::still_at(parent_, current_name_, folder_, error)) {
    raise_if(error, import_messages::cannot_inspect, unfinished_path_);
    throw std::runtime_error(import_messages::cannot_create_destination);
  }
  enter(destination_stage::marked);
}

// Moves the destination to stage `next`, which must follow the stage it is in.
void destination::enter(destination_stage next) noexcept {
  assert(may_follow(stage_, next));
  stage_ = next;
}

// What a run which died left under the unfinished name: removed as far as it is provably the
// tool's own (the states in destination.h). Anything else there stays, and creating the
// unfinished folder then fails.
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
  const auto holds_only_the_marker = [&] {
    const std::vector<std::filesystem::path> names = platform::list_folder(stale, error);
    raise_if(error, import_messages::cannot_inspect, unfinished_path_);
    return names.size() == 1 && names.front() == unfinished_marker_name;
  };
  const platform::folder_identity identity = stale.identity();
  switch (claim) {
    case platform::run_marker::claim::absent:
      // Made, never marked; or a removal that died after it removed the marker. An empty folder
      // holds nothing of anyone's; one that holds anything is not provably the tool's.
      stale.close();
      platform::remove_empty_folder(parent_, current_name_, error);
      return;
    case platform::run_marker::claim::unwritten:
      if (!holds_only_the_marker()) {
        return;
      }
      break;
    case platform::run_marker::claim::stale:
      break;
    case platform::run_marker::claim::live:
    case platform::run_marker::claim::foreign:
      raise_taken_unfinished(stale);
      return;
  }
  stale.close();
  remove_marked_folder(current_name_, identity, taken, known_, false);
}

// A folder of the unfinished name marked by an import to another destination, live or not, is
// theirs: said in words of its own, since the names alone look alike. Returns otherwise.
void destination::raise_taken_unfinished(const platform::folder_handle& taken) {
  std::error_code error;
  const platform::read_only_file marker =
      platform::open_file_below(taken, unfinished_marker_name, error);
  // A marker names one destination of at most a few hundred bytes.
  constexpr std::uint64_t longest_marker = 4096;
  if (error || marker.size() == 0 || marker.size() > longest_marker) {
    return;
  }
  std::string held(static_cast<std::size_t>(marker.size()), '\0');
  marker.read_at(0, std::span(reinterpret_cast<std::uint8_t*>(held.data()), held.size()), error);
  if (!error && held.starts_with(marker_mark) && held != marker_content_for(name_)) {
    throw std::runtime_error(std::string(import_messages::unfinished_of_another_destination) +
                             ": \"" + platform::narrow_path(unfinished_path_) + "\"");
  }
}

// Removes from the folder `name` of parent_, provided it is the folder `identity`, what an import
// makes there, marker last: what a removal cut short leaves is still marked, or empty. `tree`
// says what an import makes; with `own`, a folder goes only while it is the very folder this run
// made. The first foreign entry met drops the marker at once; the foreign entries stay, with the
// folders that hold them, and raise the foreign-entries sentence.
void destination::remove_marked_folder(const std::filesystem::path& name,
                                       const platform::folder_identity& identity,
                                       platform::run_marker& marker, const disc_tree& tree,
                                       bool own) {
  const std::filesystem::path path = path_.parent_path() / name;
  std::map<std::filesystem::path, platform::folder_identity> made;
  if (own) {
    for (const folder_chain::made_folder& folder : folders_.made()) {
      made.emplace(folder.relative, folder.identity);
    }
  }
  platform::removal_rule rule;
  rule.ours = [&](const std::filesystem::path& relative, bool is_folder,
                  const platform::folder_identity& found) {
    if (!is_folder) {
      return tree.kind_of(relative) == disc_tree::kind::file;
    }
    if (own) {
      const auto entry = made.find(relative);
      return entry != made.end() && entry->second == found;
    }
    return tree.kind_of(relative) == disc_tree::kind::folder;
  };
  rule.foreign_found = [&] {
    if (own && stage_ != destination_stage::foreign) {
      enter(destination_stage::foreign);
    }
    drop_marker(name, identity, marker);
  };
  std::error_code error;
  platform::remove_folder_tree(parent_, name, identity, rule, error, unfinished_marker_name);
  if (error == platform::errc::not_that_folder) {
    return;
  }
  raise_removal_error(error, path, path);
  {
    const platform::folder_handle folder = platform::open_folder_below(parent_, name, false, error);
    if (!folder || folder.identity() != identity) {
      return;  // gone or replaced meanwhile: not the folder to remove
    }
    marker.remove(folder, unfinished_marker_name, error);
    raise_removal_error(error, path, path / unfinished_marker_name);
  }
  platform::remove_folder_tree(parent_, name, identity, rule, error);
  if (error != platform::errc::not_that_folder) {
    raise_removal_error(error, path, path);
  }
}

// Removes the marker of the folder `name` of parent_, provided it is the folder `identity`: a
// foreign entry was met inside, and no later run may take the folder for its own. Best effort:
// a marker that stays still leaves the foreign entries to every later removal's rule.
void destination::drop_marker(const std::filesystem::path& name,
                              const platform::folder_identity& identity,
                              platform::run_marker& marker) {
  std::error_code error;
  const platform::folder_handle folder = platform::open_folder_below(parent_, name, false, error);
  if (folder && folder.identity() == identity) {
    marker.remove(folder, unfinished_marker_name, error);
  }
}

// Raises the failure of a step of the chain of folders, if any, naming the folder concerned: a
// link or a cloud-synced folder is refused in the tool's own words, another folder in place of one
// this run made or makes is foreign ("create_directories" with "file exists"), and so is a link.
void destination::raise_chain_failure(const folder_chain::result& step) {
  const std::filesystem::path reached = path_.parent_path() / current_name_ / step.at;
  switch (step.what) {
    case folder_chain::outcome::reached:
      return;
    case folder_chain::outcome::link:
      abandon();
      throw std::runtime_error(import_messages::links_refused);
    case folder_chain::outcome::cloud:
      abandon();
      throw std::runtime_error(import_messages::cloud_folder_refused);
    case folder_chain::outcome::foreign:
      abandon();
      raise_if(platform::errc::folder_replaced, import_messages::create_directories_operation,
               reached);
      return;
    case folder_chain::outcome::missing:
      raise_if(missing_code(), import_messages::create_directories_operation, reached);
      return;
    case folder_chain::outcome::failed:
      raise_if(step.error, import_messages::create_directories_operation, reached);
      return;
  }
}

// Proves that the unfinished folder still stands at its name in the folder above: moved away,
// gone or replaced, it ends the import, named as the folder `next` that the next file needs.
void destination::prove_in_place(const std::filesystem::path& next) {
  std::error_code error;
  if (platform::still_at(parent_, current_name_, folder_, error)) {
    return;
  }
  if (error || !path_exists(path_.parent_path() / current_name_)) {
    raise_tree_error(error ? error : missing_code(), import_messages::create_directories_operation,
                     path_.parent_path() / current_name_ / next);
  }
  throw std::runtime_error(import_messages::cannot_create_destination);
}

platform::new_file destination::create_file(const std::filesystem::path& relative) {
  const std::filesystem::path target = unfinished_path_ / relative;
  if (stage_ == destination_stage::marked) {
    enter(destination_stage::filling);
  }
  prove_in_place(relative.parent_path());
  raise_chain_failure(folders_.reach(folder_, relative.parent_path()));
  const platform::folder_handle& innermost = folders_.innermost(folder_);
  // An entry at the file's own name is none an import made (the file is new to the folder): it is
  // looked at only when a check fails, off the path every file takes.
  platform::component_state found{};
  try {
    found = refuse_links(target);
  } catch (...) {
    std::error_code examined;
    if (platform::examine_component(target, examined) != platform::component_state::missing) {
      abandon();
    }
    throw;
  }
  // Anything at the name that is no link is there already; whatever appears after the look
  // fails the creation, which makes files only where nothing is.
  if (found != platform::component_state::missing) {
    abandon();
    throw std::runtime_error(import_messages::file_exists);
  }
  // Any other failure to create the file shows as the failure of its first write or close.
  std::error_code error;
  platform::new_file output = platform::create_file(innermost, relative.filename(), error);
  if (error == std::errc::file_exists) {
    abandon();
    throw std::runtime_error(import_messages::file_exists);
  }
  if (!error) {
    made_files_.add_file(relative);
  }
  return output;
}

// A foreign entry stands inside the folder this run made: its marker goes before anything else
// is done about it, so that no later run takes the folder, theirs included, for its own. Under
// the destination's name the folder first goes back to the unfinished one: without its marker it
// would pass there for a complete import.
void destination::abandon() {
  move_back();
  if (stage_ != destination_stage::foreign) {
    enter(destination_stage::foreign);
  }
  std::error_code error;
  marker_.remove(folder_, unfinished_marker_name, error);  // best effort, see drop_marker
}

// Proves that the folder made holds nothing but the disc's tree and, at its top, the marker:
// anything else was put there by someone else, and is foreign.
void destination::prove_only_the_tree() {
  const auto prove = [&](const platform::folder_handle& folder,
                         const std::filesystem::path& relative) {
    std::error_code error;
    const std::vector<std::filesystem::path> names = platform::list_folder(folder, error);
    const std::filesystem::path path = path_.parent_path() / current_name_ / relative;
    raise_if(error, import_messages::cannot_inspect, path);
    const std::set<std::filesystem::path>& expected = made_files_.names_in(relative);
    for (const std::filesystem::path& name : names) {
      if (expected.count(name) == 0 && (!relative.empty() || name != unfinished_marker_name)) {
        abandon();
        raise_foreign(path_.parent_path() / current_name_);
      }
    }
  };
  prove(folder_, {});
  for (const folder_chain::made_folder& made : folders_.made()) {
    std::error_code error;
    const platform::folder_handle folder =
        platform::open_folder_below(folder_, made.relative, false, error);
    raise_if(error, import_messages::cannot_inspect,
             path_.parent_path() / current_name_ / made.relative);
    prove(folder, made.relative);
  }
}

// Proves that the destination's path, looked up by name as the player typed it, leads to the
// folder made: a folder above it moved or exchanged meanwhile would leave the import where the
// player will not look.
void destination::prove_where_typed() {
  std::error_code error;
  if (!platform::leads_to(path_, folder_, error)) {
    raise_if(error, import_messages::cannot_inspect, path_);
    enter(destination_stage::strayed);
    throw std::runtime_error(import_messages::moved_away);
  }
}

void destination::finish(const std::function<void()>& waiting) {
  prove_in_place({});
  raise_chain_failure(folders_.prove_all(folder_));
  prove_only_the_tree();
  enter(destination_stage::proven);
  // Windows renames no folder while a handle below it is open, the tool's own included.
  folders_.let_go();
  std::error_code error;
  platform::flush_volume(marker_.file(), error);
  if (error) {
    throw std::runtime_error(import_messages::cannot_finish_file);
  }
  const auto raise_rename_error = [&] {
    if (error == std::errc::file_exists) {
      throw std::runtime_error(import_messages::destination_exists);
    }
    if (error == platform::errc::not_that_folder) {
      throw std::runtime_error(import_messages::cannot_create_destination);
    }
    if (error == platform::errc::held_by_another_program) {
      throw std::runtime_error(import_messages::held_by_another_program);
    }
    // An interrupt ends the wait for another program's hold: the import is cancelled.
    if (error == std::errc::operation_canceled) {
      throw std::runtime_error(import_messages::cancelled);
    }
    raise_if(error, import_messages::create_directory_operation, path_);
  };
  if (!platform::still_at(parent_, current_name_, folder_, error)) {
    raise_if(error, import_messages::cannot_inspect, unfinished_path_);
    throw std::runtime_error(import_messages::cannot_create_destination);
  }
  platform::ready_for_rename(parent_, current_name_, folder_, error, waiting);
  raise_rename_error();
  marker_.let_go_before_rename();
  platform::rename_no_replace(parent_, current_name_, folder_, name_, error, waiting);
  raise_rename_error();
  current_name_ = name_;
  enter(destination_stage::moved);
  // What took the destination's name is what was proven: no folder swapped in since, nothing
  // put inside.
  if (!platform::still_at(parent_, current_name_, folder_, error)) {
    raise_if(error, import_messages::cannot_inspect, path_);
    throw std::runtime_error(import_messages::cannot_create_destination);
  }
  raise_chain_failure(folders_.prove_all(folder_));
  prove_only_the_tree();
  // The rename reaches stable storage before the import is complete.
  platform::flush_folder(folder_, error);
  if (!error) {
    platform::flush_folder(parent_, error);
  }
  if (error) {
    throw std::runtime_error(import_messages::cannot_finish_file);
  }
  prove_where_typed();
  marker_.remove(folder_, unfinished_marker_name, error);
  raise_removal_error(error, path_, path_ / unfinished_marker_name);
  enter(destination_stage::unmarked);
  platform::flush_folder(folder_, error);
  if (error) {
    throw std::runtime_error(import_messages::cannot_finish_file);
  }
  enter(destination_stage::complete);
}

// After a failure once the folder had the destination's name: it goes back to the unfinished
// name before anything inside is removed, marked again if its marker went already, so that the
// destination's name never holds less than the proven tree and a clean-up cut short leaves a
// folder the next run proves its own.
void destination::move_back() {
  if (current_name_ != name_) {
    return;
  }
  std::error_code error;
  if (stage_ == destination_stage::unmarked) {
    marker_ = platform::run_marker::create(folder_, unfinished_marker_name,
                                           marker_content_for(name_), error);
    raise_removal_error(error, path_, path_ / unfinished_marker_name);
    enter(destination_stage::moved);
  }
  platform::ready_for_rename(parent_, name_, folder_, error);
  if (!error) {
    marker_.let_go_before_rename();
    platform::rename_no_replace(parent_, name_, folder_, unfinished_path_.filename(), error);
  }
  raise_removal_error(error, path_, path_);
  current_name_ = unfinished_path_.filename();
}

void destination::remove_after_failure() {
  folders_.let_go();
  if (stage_ == destination_stage::absent) {
    return;
  }
  move_back();
  const bool strayed = stage_ == destination_stage::strayed;
  if (stage_ != destination_stage::foreign) {
    enter(destination_stage::removed);
  }
  // Nothing this run holds stays open inside the destination while it is removed.
  folder_.close();
  const std::filesystem::path made = path_.parent_path() / current_name_;
  // Moved away with the folder above, it is reached through the held folder alone.
  if (!strayed) {
    if (!path_exists(made)) {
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
  }
  remove_marked_folder(current_name_, created_, marker_, made_files_, true);
}

}  // namespace zorit
