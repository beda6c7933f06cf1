// The mark of an unfinished import: a small file that an import writes into the folder it fills
// and holds locked for as long as it runs (flock on POSIX; on Windows an open handle that shares
// neither writing nor deletion), so that a later run can tell a stale folder left by a run that
// died, which it may remove, from one that a live run is filling, and from any folder that
// merely carries the name. Its file, held open for writing to the import's end, is what the
// import flushes its volume through (platform::flush_volume).
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/folder_tree.h"
#include "platform/native_handle.h"

namespace zorit::platform {

class run_marker {
 public:
  run_marker() noexcept = default;

  // Creates the new file `name` in `folder` holding `content`, locks it for this process until it
  // is released, removed or destroyed, and makes it durable before it returns, so that nothing
  // written into the folder later can reach stable storage without it. On failure the marker is
  // empty and `error` says why ("file exists" when the name is taken).
  static run_marker create(const folder_handle& folder, const std::filesystem::path& name,
                           std::string_view content, std::error_code& error);

  enum class claim {
    absent,   // no entry of that name
    foreign,  // not a regular file of the caller's (where owners are kept) holding `content`
    live,     // the marker of a run that still holds it (on Windows: held past the hold policy)
    stale,    // a marker nobody holds: this process holds it now, in `taken`
    // A marker nobody holds whose content is a beginning of `content` (maybe none of it): the
    // marker of a run that died while writing it, before anything else went into its folder,
    // unless the folder holds more. This process holds it now, in `taken`.
    unwritten,
  };
  // Examines the entry `name` of `folder` as a marker holding `content`, never through a link.
  // The caller's is one owned by its user (owners_posix.h, owners_windows.h say where owners are
  // kept and which owners are the caller's). On Windows a marker that another program (a virus
  // scanner, the indexer, a sync client) holds without sharing deletion is waited for under the
  // hold policy (hold_patience.h), and one still held then is a live run's. `error` is set only
  // when it cannot be examined at all.
  static claim examine(const folder_handle& folder, const std::filesystem::path& name,
                       std::string_view content, run_marker& taken, std::error_code& error);

  explicit operator bool() const noexcept { return static_cast<bool>(handle_); }

  // The marker's file, open for reading and writing while this process holds it.
  const native_handle& file() const noexcept { return handle_; }

  // Removes the marker file `name` from `folder` and lets go of it: through the marker's own
  // handle where this process holds it (Windows), or by its name in `folder`, never through a
  // link. An entry already gone is no error. On Windows a marker another program holds is waited
  // for under the hold policy; errc::held_by_another_program once its time is spent.
  void remove(const folder_handle& folder, const std::filesystem::path& name,
              std::error_code& error);

  // Right before its folder is renamed: Windows cannot rename a folder while a file below it is
  // open, the tool's own included, so there the marker is let go (the folder's handle readied for
  // the rename keeps other runs out meanwhile, see ready_for_rename); POSIX keeps the lock, which
  // the rename does not disturb.
  void let_go_before_rename() noexcept;

 private:
  explicit run_marker(native_handle handle) noexcept : handle_(std::move(handle)) {}
  // The last step of examine, once the entry proved a regular file of the caller's that nobody
  // holds, read (up to one byte more than `content`) into `held`: a stale marker when it holds
  // `content`, unwritten when it holds a beginning of it (both then held by this process in
  // `taken`); foreign otherwise.
  static claim stale_if_holding(native_handle file, std::string_view held, std::string_view content,
                                run_marker& taken);
  native_handle handle_;
};

}  // namespace zorit::platform
