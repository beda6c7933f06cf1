// The import: verifies the disc, copies every disc file into a new folder beside the destination
// under a name that marks it unfinished, verifies the copy, makes it durable and renames it to the
// destination's name; after any failure past the folder's creation it removes from that folder
// what the import made, and the folder with it unless it holds anything else (destination.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "disc/chunk_size.h"
#include "verify/disc_file_lists.h"
#include "verify/expected_executable.h"

namespace zorit {

// Called with (bytes_done, bytes_total) before each file and after each chunk written;
// returning false cancels the import. May be empty.
using import_progress = std::function<bool(std::uint64_t bytes_done, std::uint64_t bytes_total)>;

// Points of an import that a test may stop at (import_hooks::reached). `started` and `returned`
// are the command's: right after its interrupt handling is in place, before anything else, and
// after the import returned, before the result line is written.
enum class import_step { started, created, verified, returned };

// Optional companions of the progress callback. Each may be empty.
struct import_hooks {
  // Called at each import_step as it is reached: `created` once the unfinished folder and its
  // marker exist, `verified` once the copy is verified, before it is made durable and renamed.
  std::function<void(import_step step)> reached;
  // Called with a file's disc path right before the progress call that precedes the file.
  std::function<void(const std::filesystem::path& disc_path)> file_started;
  // Asked twice: after the disc is verified and right before the destination's missing folders
  // are created, and after the copy is verified, right before it is made durable and renamed
  // into place. True cancels the import ("Disc import cancelled"): the first time with nothing
  // created, the second with the destination removed again. So an interrupt that arrives while
  // the disc is verified leaves no folder behind, and one that arrives during the copy's last
  // steps still cancels it.
  std::function<bool()> cancelled;
  // Called once when the complete import has to wait for another program to let go of a file in
  // the new folder before the folder can take the destination's name (Windows).
  std::function<void()> waiting_for_holder;
};

// The steps, in order: the destination's form is checked (an empty one is refused: "Import
// destination must not be empty"), the image opened, its files listed, its executable verified
// and, with `lists`, the files' paths matched with one list; then the destination is checked,
// `hooks.cancelled` asked, the unfinished destination folder created and filled, and the copy
// verified through it: with `lists`, every file's digest (see copy_proof.h), then the executable
// and data folder; `hooks.cancelled` is asked again, and the folder made durable and renamed to
// the destination's name. A destination that exists only after all that is complete: every
// file's data and every folder entry on stable storage. The tool passes the build's lists
// (accepted_disc_file_lists()); none proves the executable only.
void import_disc(const std::filesystem::path& image_path,
                 const std::filesystem::path& destination_path, const import_progress& progress,
                 const executable_identity& expected = accepted_executable(),
                 const import_hooks& hooks = {}, disc_file_lists lists = {});

}  // namespace zorit
