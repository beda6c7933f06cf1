// The import's destination: the one new folder an import creates, fills and, after a failure,
// removes again. Nothing is written or removed through a link, nothing is written into a folder
// before it is proven to be the one this run made, and only that folder is ever removed. All of
// the import's work on the file system goes through here; the copy only fills the files it hands
// out.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/folder_tree.h"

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

  // Bytes available to the calling user on the volume that holds the destination.
  std::uint64_t available_space() const;

  // Makes the missing folders above the destination (they stay, whatever happens later), then
  // the destination itself, opened as it is made and proven to be the one made, and holds it
  // open. Every folder is opened from the root down without following a link, so a link swapped
  // in after a check is refused instead of followed. Raises the links refusal, "Import
  // destination already exists" for a volume's root, "Cannot create import destination" when a
  // folder of that name appeared or the one made was replaced, or the "create_directories"
  // (above) or "create_directory" (itself) file_system_error.
  void create();

  // Creates the new file at disc path `relative` below the held destination, making its missing
  // folders on the way, and returns it open for writing. Refuses a link on the file's path, a
  // file already there ("Import file already exists"), or a folder this run made that was found
  // replaced (then the destination is no longer removed).
  platform::new_file create_file(const std::filesystem::path& relative);

  // After a failure: lets go of the destination and removes it with everything inside, only
  // while it is still the folder that create() made, no link leads to it, and no folder of
  // someone else's was found put inside it. Does nothing before create() succeeded. Its own
  // failures raise, and so replace the failure that called it.
  void remove_after_failure();

 private:
  std::filesystem::path path_;
  platform::folder_handle folder_;
  platform::folder_identity created_;
  bool was_created_ = false;
  // Set when a folder that this run made inside the destination was found replaced by another
  // (someone else's, maybe): the destination is then left as it is, theirs included.
  bool found_foreign_folder_ = false;
};

}  // namespace zorit
