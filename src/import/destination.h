// The import's destination: the one new folder an import creates, fills under a name that marks
// it unfinished, and renames into place once it is complete and durable, or after a failure
// removes again. Nothing is written or removed through a link, nothing is written into a folder
// before it is proven to be the one this run made, and only that folder is ever removed. All of
// the import's work on the file system goes through here; the copy only fills the files it hands
// out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/folder_tree.h"
#include "platform/new_file.h"
#include "platform/run_marker.h"

namespace zorit {

// Refuses, before anything is looked up, a destination that as typed cannot name a new folder
// on this system: an empty one ("Import destination must not be empty"), and on Windows a
// device path, a name holding a character Windows names cannot hold, a reserved device name
// (CON, NUL, COM1, ...) in any component, or a name ending in a dot or a space, which Windows
// would create under another name. The refusals of a form
// quote the path as typed.
void check_destination_form(const std::filesystem::path& typed);

// The guard against writing or deleting through a link: examines the absolute form of `path`
// and each of its parents, root included. Raises the "absolute" file_system_error, the "Cannot
// inspect import destination" file_system_error for a component that cannot be examined (a
// missing one is passed over), or "Import destination must not contain symbolic links or
// junctions". An empty path passes. It changes nothing on disk, and its answer holds only for
// the moment of the query, so the destination asks again at every step.
void check_import_destination(const std::filesystem::path& path);

// The folder an import fills before it is complete: a sibling of the destination named
// `<destination name>.zorit_import-unfinished`, renamed to the destination's own name only once
// every file is written, verified and on stable storage. It holds the marker file
// `zorit_import-unfinished` for as long as the import has not finished; a later import to the same
// destination removes such a folder only when that marker proves it the tool's own and no live
// run holds it.
inline constexpr const char* unfinished_suffix = ".zorit_import-unfinished";
inline constexpr const char* unfinished_marker_name = "zorit_import-unfinished";
std::filesystem::path unfinished_import_path(const std::filesystem::path& destination);

// True when `folder` holds the marker of an unfinished import (its entry, whatever it holds).
bool is_unfinished_import(const std::filesystem::path& folder);

class destination {
 public:
  // Forms the absolute path of `typed` (once, for every later step) and refuses it, creating
  // nothing, when a link stands on it or anything already exists there ("Import destination
  // already exists").
  explicit destination(const std::filesystem::path& typed);

  destination(const destination&) = delete;
  destination& operator=(const destination&) = delete;

  // The absolute path, as every check, message and removal names it.
  const std::filesystem::path& path() const noexcept { return path_; }
  // The folder being filled until finish() renames it to path(): unfinished_import_path(path()).
  const std::filesystem::path& unfinished_path() const noexcept { return unfinished_path_; }

  // Bytes available to the calling user on the volume that holds the destination.
  std::uint64_t available_space() const;

  // Makes the missing folders above the destination (they stay, whatever happens later) and
  // holds the one that will hold it. Removes an unfinished import of the same destination that a
  // run which died left there, when its marker proves it the tool's own and nobody holds it.
  // Then makes the unfinished folder, opened as it is made and proven to be the one made, writes
  // and locks its marker, and holds it open. Every folder is opened from the root down without
  // following a link. Raises the links refusal, "Import destination already exists" for a
  // volume's root, "Cannot create import destination" when the destination appeared meanwhile,
  // or a folder of the unfinished name stands there that is not provably stale, or the one made
  // was replaced, or the "create_directories" (above) or "create_directory" (itself)
  // file_system_error.
  void create();

  // Creates the new file at disc path `relative` below the unfinished folder and returns it open
  // for writing. The folders on the way are made as the first file inside each needs them and
  // held while files inside are written (disc files come in path order, so a folder let go is
  // never needed again); before each file, the unfinished folder and each held folder are proven
  // to stand at their names still. Refuses a link on the file's path, a file already there
  // ("Import file already exists"), a folder of the disc path made or swapped in by someone else
  // (the "create_directories" error; the destination is then no longer removed), or the
  // unfinished folder moved away or replaced ("Cannot create import destination").
  platform::new_file create_file(const std::filesystem::path& relative);

  // The unfinished folder, held: the copy is verified through it, never by a path.
  const platform::folder_handle& folder() const noexcept { return folder_; }

  // Makes the import complete: proves every held folder in place, makes everything written reach
  // stable storage (a failure is "Cannot finish writing imported file"), removes the marker,
  // renames the unfinished folder to the destination's name without replacing anything there
  // ("Import destination already exists" when something took the name), and makes that rename
  // durable too.
  void finish();

  // After a failure: lets go of the destination and removes the folder it made with everything
  // inside, only while it is still the folder that create() made, no link leads to it, and no
  // folder of someone else's was found put inside it. Does nothing before create() made it. Its
  // own failures raise, and so replace the failure that called it.
  void remove_after_failure();

 private:
  struct held_folder {
    std::filesystem::path name;
    platform::folder_handle handle;
  };
  void remove_stale_unfinished();
  void prove_held(const std::filesystem::path& relative_folder);

  std::filesystem::path path_;
  std::filesystem::path unfinished_path_;
  std::filesystem::path name_;          // the destination's own name
  std::filesystem::path current_name_;  // what the folder made is called in parent_
  platform::folder_handle parent_;
  platform::folder_handle folder_;
  platform::run_marker marker_;
  std::vector<held_folder> held_;  // below folder_, along the last file's disc path
  platform::folder_identity created_;
  bool was_created_ = false;
  // Set when a folder that this run made inside the destination was found replaced by another
  // (someone else's, maybe): the destination is then left as it is, theirs included.
  bool found_foreign_folder_ = false;
};

}  // namespace zorit
