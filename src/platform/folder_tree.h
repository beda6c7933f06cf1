// Creation and removal of a folder tree through open folder handles, so that nothing is ever
// written or removed through a link: every folder is opened one component at a time without
// following a link, a folder just made is proven to be the one made before it is used, files
// are created in a held folder only when their name is new (new_file.h), and the removal takes
// only the caller's own plain files and folders that its rule names, never descending into a link
// nor into another mount. Failures set a
// std::error_code: errc::link_in_path when a symbolic link (on Windows, a reparse point standing
// for another name) stood where a folder was needed, errc::cloud_folder_in_path (Windows) when a
// cloud-synced folder did, errc::folder_replaced when a folder this process had just made was
// found replaced by another before it was opened, otherwise the system's code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/native_handle.h"
#include "platform/read_only_file.h"

namespace zorit::platform {

// Which folder a handle holds: the same identity means the same folder, wherever it was moved.
struct folder_identity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const folder_identity&, const folder_identity&) = default;
};

// An open folder: a descriptor on POSIX, a handle (and the path it was opened at) on Windows.
// Move-only; closes the folder when destroyed.
class folder_handle {
 public:
  folder_handle() noexcept = default;

  explicit operator bool() const noexcept { return static_cast<bool>(handle_); }
  // Which folder this is; a default identity when the system cannot tell.
  folder_identity identity() const;
  void close() noexcept {
    handle_.reset();
    place_.reset();
  }
  // The system's handle, for the platform's own units.
  std::intptr_t native() const noexcept { return handle_.get(); }
  // Where it was opened (Windows' extended-length form; empty on POSIX), for the platform's
  // own units.
  const std::filesystem::path& system_path() const noexcept { return path_; }
  // After the platform renamed the folder: where it is now.
  void rename_to(std::filesystem::path path) { path_ = std::move(path); }

 private:
  friend struct tree_access;
  // Where the folder is (device, inode and mount on POSIX), once the platform asked: an open
  // handle holds the same folder for as long as it is open, so the system is asked once.
  struct held_place {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t mount = 0;
  };
  native_handle handle_;
  std::filesystem::path path_;  // where it was opened; Windows names children through it
  mutable std::optional<held_place> place_;
};

// Opens the folder at absolute `path`, starting at its root and taking one component at a
// time without following links. With `create`, missing folders are made on the way (they stay
// even if a later step fails), each proven to be the one made before it is entered (see
// create_folder); a folder that someone made meanwhile is taken as it is. Returns an empty
// handle and sets `error` on failure.
folder_handle open_folder_path(const std::filesystem::path& path, bool create,
                               std::error_code& error);

// The same, for the components of `relative` below the open folder `base`.
folder_handle open_folder_below(const folder_handle& base, const std::filesystem::path& relative,
                                bool create, std::error_code& error);

// Creates the folder `name` in `parent` and opens it. The handle is open only when the folder
// opened is proven to be the one just made: reached without a link, empty, and (where the file
// system keeps owners and modes) owned by the caller and carrying the mark this creation gave
// it, which is then taken off. Otherwise `error` is errc::folder_exists when a folder of that
// name was already there, errc::link_in_path when a link held the name (whatever it leads to;
// neither followed nor touched), errc::folder_replaced when what the name led to is not the
// folder just made (left as it is), or the system's code (a file of that name gives "file
// exists").
folder_handle create_folder(const folder_handle& parent, const std::filesystem::path& name,
                            std::error_code& error);

// Whether the name `name` in `parent` still leads to the held `folder`: the same folder, reached
// through the same mount. False when the folder was moved away, another entry put in its place
// or anything mounted over the name; `error` is set only when the name cannot be examined for
// another reason than its absence.
bool still_at(const folder_handle& parent, const std::filesystem::path& name,
              const folder_handle& folder, std::error_code& error);

// Whether `path`, looked up by name as typed (links on the way followed, as any program that opens
// it follows them), leads to the held `folder`. False when it names nothing or anything else;
// `error` is set only when it cannot be looked up for another reason than its absence.
bool leads_to(const std::filesystem::path& path, const folder_handle& folder,
              std::error_code& error);

// Opens the existing regular file `name` in `parent` for reading, never through a link (a link,
// a folder or anything else that is no regular file sets std::errc::not_supported or the
// system's code).
read_only_file open_file_below(const folder_handle& parent, const std::filesystem::path& name,
                               std::error_code& error);

// The names of the entries in `folder`, "." and ".." left out, in the order the system lists
// them.
std::vector<std::filesystem::path> list_folder(const folder_handle& folder, std::error_code& error);

// Readies the held folder `folder`, named `name` in `parent`, for rename_no_replace. On Windows a
// folder cannot be renamed while any handle below it is open, and the held handle may not delete
// (a handle that may would keep even the folders above from being moved): it is swapped for one
// that may, opened below the held parent and proven to be the same folder (errc::not_that_folder
// otherwise); after any failure `folder` is left closed. While that handle is open no other
// process can open the folder without sharing deletion, which the tool's own opens never do, so
// no other run can claim its marker. Opening it is tried again while another program holds the
// folder, under the hold policy (hold_patience.h); `waiting` is called once if it has to wait,
// and errc::held_by_another_program is set when the policy's time is spent, or
// std::errc::operation_canceled when an interrupt (console.h) ends the wait. Nothing on POSIX.
void ready_for_rename(const folder_handle& parent, const std::filesystem::path& name,
                      folder_handle& folder, std::error_code& error,
                      const std::function<void()>& waiting = {});

// Renames the held folder `moved` (readied by ready_for_rename), named `from` in `parent`, to
// `to` in the same parent, never replacing what is there: an entry named `to` sets
// std::errc::file_exists and changes nothing. On Linux by renameat2(RENAME_NOREPLACE); where the
// file system cannot do that atomically, the name is tested right before a plain rename. On
// Windows by the handle (FileRenameInfo without ReplaceIfExists), tried again while another
// program (a virus scanner, the search indexer, a sync client) holds a file inside, under the
// hold policy; `waiting` is called once when it starts to wait, errc::held_by_another_program is
// set when the policy's time is spent, and std::errc::operation_canceled when an interrupt
// (console.h) ends the wait.
void rename_no_replace(const folder_handle& parent, const std::filesystem::path& from,
                       folder_handle& moved, const std::filesystem::path& to,
                       std::error_code& error, const std::function<void()>& waiting = {});

// Marks the held folder, best effort, to be left out of the system's search index, so that the
// indexer does not open the files written into it (Windows: FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
// which new entries inside inherit). Nothing on POSIX.
void keep_out_of_index(const folder_handle& folder) noexcept;

// Makes the entries of `folder` (names made, removed and renamed in it) reach stable storage:
// fsync of the folder on POSIX; on Windows FlushFileBuffers of a handle opened on it with the
// right to add entries (FILE_ADD_SUBDIRECTORY, which needs no administrator rights). A volume
// that cannot flush a folder (a network share refuses it) is no error.
void flush_folder(const folder_handle& folder, std::error_code& error);

// Makes everything written to the volume that holds the regular file open for writing as `file`
// reach stable storage, the folder entries made there included: syncfs on Linux (fsync of the
// file elsewhere); on Windows FlushFileBuffers of the file, which also empties the device's own
// cache, and with it what new_file::close handed to the device without waiting. A file, not a
// folder: Windows flushes a file through any handle that may write it, on every volume, while a
// network share refuses a folder's flush (which flush_folder lets pass) and a handle on the volume
// itself needs an administrator. The import flushes through its run marker (run_marker::file).
void flush_volume(const native_handle& file, std::error_code& error);
// Has the system write what is written so far to the volume that holds `folder`, as
// flush_volume would, so that a later flush_volume has less left to wait for. Only a hint, of
// which nothing fails: syncfs on Linux. Nothing elsewhere: Windows hands each new file to the
// device as it closes (new_file::close).
void write_out_volume(const folder_handle& folder) noexcept;

// Removes the folder `name` of `parent` only while it is empty, so that nothing of anyone's is
// lost: errc::not_that_folder when the name holds a link or anything but a folder, the system's
// "directory not empty" when the folder holds anything.
void remove_empty_folder(const folder_handle& parent, const std::filesystem::path& name,
                         std::error_code& error);

// Which entries of a folder tree a removal may take. Only a plain folder or a regular file owned
// as this process's files are (owners_posix.h, owners_windows.h) is ever offered to `ours`, with
// its path relative to the removed folder and, for a folder, which folder it is; a link, a device
// or anything of another owner is never taken. An entry not taken is foreign: it stays, with
// every folder that holds it, and `foreign_found` is called once, right when the first is met and
// before anything more is removed.
struct removal_rule {
  std::function<bool(const std::filesystem::path& relative, bool is_folder,
                     const folder_identity& identity)>
      ours;
  std::function<void()> foreign_found;
};

// Removes the folder `name` of `parent` with everything inside it that `rule` lets it take,
// provided it is the folder `expected` (otherwise errc::not_that_folder, and nothing is touched).
// Nothing is followed: a folder on which anything is mounted (another volume, or a bind mount of
// this one) is never descended into. With `spare`, the entry of that name right inside the
// folder is left, and with it the folder: the caller removes it last (the marker of an
// unfinished import goes last, so that a removal cut short leaves a folder still proven the
// tool's own). When foreign entries stay, `error` is errc::foreign_entries_left once all else
// that could go is gone. On POSIX it holds a fixed number of open folders whatever the depth; on
// Windows one per level. On any other failure `error` holds the first failure's code and what was
// removed before it stays removed.
void remove_folder_tree(const folder_handle& parent, const std::filesystem::path& name,
                        const folder_identity& expected, const removal_rule& rule,
                        std::error_code& error, const std::filesystem::path& spare = {});

}  // namespace zorit::platform
