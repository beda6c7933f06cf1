// The import's destination: the one new folder an import creates, fills under a name that marks
// it unfinished, and renames into place once it is complete and durable, or after a failure
// empties of what it made and removes. Nothing is written or removed through a link, nothing is
// written into a folder before it is proven to be the one this run made, and nothing an import
// does not make is ever removed. All of the import's work on the file system goes through here;
// the copy only fills the files it hands out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "import/destination_names.h"
#include "import/destination_stage.h"
#include "import/disc_tree.h"
#include "import/folder_chain.h"
#include "platform/folder_tree.h"
#include "platform/new_file.h"
#include "platform/run_marker.h"

namespace zorit {

// The stages of the unfinished folder (destination_stage.h), and what the next import to the same
// destination finds in each if the run dies there (killed, the power cut, a second Ctrl+C). The
// marker is the run's proof that the folder is the tool's; inside it, a removal takes only what an
// import makes: a plain folder or regular file of the caller's at a path of the disc's tree
// (disc_tree.h), and in the run's own clean-up a folder only while it is the very folder the run
// made. Anything else is foreign.
//
//   made      the folder exists, empty: the next run removes it (an empty folder holds nothing
//             of anyone's).
//   marked    it holds the marker, being written (the next run finds it holding a beginning of
//             its text and nothing else, and removes both) or written, durable and locked.
//   filling   files and folders are being written next to the marker. A live run holds the
//             marker's lock: any other run leaves the folder alone ("Cannot create import
//             destination"). Once the run is dead, the next run takes the marker's lock and
//             removes what an import makes, then the marker and the folder.
//   proven    every file verified, every folder this run made proven to be the one it made and
//             the tree alone in the folder, all of it on stable storage: as filling.
//   moved     renamed to the destination's name, the marker still inside: the destination holds
//             the proven tree and nothing else. The next run removes the stray marker and says
//             "Import destination already exists". A failure from here on moves the folder back
//             to the unfinished name (marked again if need be) before anything inside is removed,
//             so the destination's name never holds less than the proven tree.
//   strayed   moved, but the destination's path, looked up by name as typed, leads elsewhere (a
//             folder above it was moved): the import fails, and its clean-up works through the
//             folders it holds. The next run to the path as typed finds nothing of it.
//   unmarked  moved and found where typed, the marker removed: the destination is complete, its
//             marker's removal not yet durable (as moved after a power cut).
//   complete  the marker's removal durable: the result line is written.
//   removed   after a failure, or by the next run: what an import makes goes first, then the
//             marker, then the empty folder, so that a removal cut short leaves a folder still
//             marked (removed again next time) or an empty one.
//   foreign   a foreign entry was met (a folder of the disc's tree found there already or swapped
//             in, anything beside the disc's tree in the proven copy, a link, an entry of another
//             owner, or one at no disc path): the marker goes first, before anything else is done
//             about it, so that no later run takes the folder for its own; what an import makes
//             is removed, and the foreign entries stay with the folders that hold them, under the
//             unfinished name, for good (deleting them is the player's call). The import fails
//             with the foreign-entries sentence naming the folder.
//
// A link found where the import makes a folder or a file is refused (the links refusal) and left
// as it is, like every foreign entry. A link at the unfinished folder's own name is not the folder
// made: it stays.
//
// A folder of the unfinished name in any other shape (no marker and not empty, a marker that is
// not the tool's, or not this destination's) is never touched.

class destination {
 public:
  // Forms the absolute path of `typed` (once, for every later step) and refuses it, creating
  // nothing, when a link stands on it (the links refusal), a folder Windows keeps synced to the
  // cloud does (the cloud-folder refusal), or anything already exists there ("Import destination
  // already exists"; a stray marker that a run which died after the final rename left inside is
  // removed first).
  explicit destination(const std::filesystem::path& typed);

  destination(const destination&) = delete;
  destination& operator=(const destination&) = delete;

  // Bytes available to the calling user on the volume that holds the destination.
  std::uint64_t available_space() const;

  // What any import to this destination may have made below the unfinished folder: the disc's
  // tree and, with the build's lists, every list's. The repair of a stale folder takes nothing
  // else; without it, it takes nothing but the marker and empty folders.
  void expect(disc_tree known);

  // Makes the missing folders above the destination (they stay, whatever happens later) and
  // holds the one that will hold it. Removes what a run which died left under the unfinished
  // name, as far as it is provably the tool's own (see the states above). Then makes the unfinished
  // folder, opened as it is made and proven to be the one made, writes and locks its marker, and
  // holds it open. Every folder is opened from the root down without following a link. Raises the
  // links refusal, the cloud-folder refusal (Windows), "Import destination already exists" for a
  // volume's root, "Cannot create import
  // destination" when the destination appeared meanwhile, or a folder of the unfinished name stands
  // there that is not provably stale, or the one made was replaced, or the "create_directories"
  // (above) or "create_directory" (itself) file_system_error.
  void create();

  // Creates the new file at disc path `relative` below the unfinished folder and returns it open
  // for writing. The folders on the way are made as the first file inside each needs them (disc
  // files come in path order, so a folder left is never needed again); before each file, the
  // unfinished folder and each folder on the file's path are proven to stand at their names still.
  // Refuses a link or a cloud-synced folder on the file's path, a file already there
  // ("Import file already exists"), a folder of the disc path made or swapped in by someone else
  // (the "create_directories" error; the destination is then no longer removed), or the
  // unfinished folder moved away or replaced ("Cannot create import destination").
  platform::new_file create_file(const std::filesystem::path& relative);

  // The unfinished folder, held: the copy is verified through it, never by a path.
  const platform::folder_handle& folder() const noexcept { return folder_; }
  // Has the system write out what the import wrote so far (platform::write_out_volume). Only a
  // hint; while the folder is filled, another thread may give it beside the calls above.
  void write_out() const noexcept { platform::write_out_volume(folder_); }

  // Makes the import complete: proves every folder this run made in place and the folder to hold
  // nothing but the disc's tree and the marker (anything else is foreign), makes everything
  // written reach stable storage (a failure is "Cannot finish writing imported file"), renames
  // the unfinished folder to the destination's name without replacing anything there ("Import
  // destination already exists" when something took the name; "Another program keeps files of
  // the import open" when another program kept a file inside open for as long as the import
  // waits, after `waiting` was called), proves every folder and their content again under that
  // name, makes the rename durable, proves that the destination's path leads to the folder made
  // ("Import destination was moved during the import" otherwise), removes the marker and makes
  // its removal durable.
  void finish(const std::function<void()>& waiting = {});

  // After a failure: lets go of the destination, moves it back to the unfinished name if it had
  // taken the destination's, and removes what an import makes inside, marker last, only while it
  // is still the folder that create() made and (unless it was moved with the folder above) no
  // link leads to it. Foreign entries stay, with the folders that hold them and without the
  // marker, and the foreign-entries sentence is raised. Does nothing before create() made it.
  // Its own failures raise, and so replace the failure that called it.
  void remove_after_failure();

 private:
  void remove_stale_unfinished();
  void repair_moved_import();
  void remove_marked_folder(const std::filesystem::path& name,
                            const platform::folder_identity& identity, platform::run_marker& marker,
                            const disc_tree& tree, bool own);
  void drop_marker(const std::filesystem::path& name, const platform::folder_identity& identity,
                   platform::run_marker& marker);
  void raise_taken_unfinished(const platform::folder_handle& taken);
  void abandon();
  void enter(destination_stage next) noexcept;
  void prove_in_place(const std::filesystem::path& next);
  void raise_chain_failure(const folder_chain::result& step);
  void prove_only_the_tree();
  void prove_where_typed();
  void move_back();

  std::filesystem::path path_;
  std::filesystem::path unfinished_path_;
  std::filesystem::path name_;          // the destination's own name
  std::filesystem::path current_name_;  // what the folder made is called in parent_
  platform::folder_handle parent_;
  platform::folder_handle folder_;
  platform::run_marker marker_;
  folder_chain folders_;  // the folders made below folder_, and those held
  platform::folder_identity created_;
  disc_tree made_files_;  // the files this run made below folder_, and the folders above them
  disc_tree known_;       // what any import to this destination may have made
  destination_stage stage_ = destination_stage::absent;
};

}  // namespace zorit
