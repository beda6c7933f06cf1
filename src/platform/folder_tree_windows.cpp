// Windows names every entry by its path, so the safe form here is different from POSIX: every
// entry is opened with FILE_FLAG_OPEN_REPARSE_POINT and checked not to be a link (nor a
// cloud-synced folder) before it is used, the removal enters no reparse point at all, folders that
// the tree works in are held open without FILE_SHARE_DELETE so that nobody can move them and put a
// link in their place, files are made with CREATE_NEW (which never opens what is there), and
// deletion goes through handles.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/entry_removal_windows.h"
#include "platform/errors.h"
#include "platform/fault_seam.h"
#include "platform/folder_tree.h"
#include "platform/handles_windows.h"
#include "platform/hold_patience.h"
#include "platform/native_handle.h"
#include "platform/owners_windows.h"
#include "platform/paths.h"
#include "platform/reparse_point_windows.h"
#include "platform/system_path_windows.h"

namespace zorit::platform {

struct tree_access {
  static HANDLE handle(const folder_handle& folder) {
    return reinterpret_cast<HANDLE>(folder.handle_.get());
  }
  // The folder's system path (extended-length form), to which children are joined literally.
  static const std::wstring& path(const folder_handle& folder) { return folder.path_.native(); }
  static folder_handle adopt(HANDLE handle, std::wstring path) {
    folder_handle folder;
    folder.handle_.reset(reinterpret_cast<std::intptr_t>(handle));
    folder.path_ = std::move(path);
    return folder;
  }
};

namespace {

// Held folders cannot be renamed or deleted by anyone while the handle is open.
constexpr DWORD share_pinned = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool attributes_of(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return ::GetFileInformationByHandle(handle, &info) != 0;
}

// The one way a folder's identity is taken on Windows: its volume's serial number and its file
// index.
folder_identity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Makes the folder `name` in the folder open as `parent` and opens it, in one call: the handle
// is the folder made, never one put in its place, and it is held with `share` (without
// FILE_SHARE_DELETE nobody can move it away) from the first moment. INVALID_HANDLE_VALUE on
// failure, with the system's error code in `failure`.
HANDLE make_folder_below(HANDLE parent, const std::filesystem::path& name, DWORD share,
                         DWORD& failure, ACCESS_MASK extra_access = 0) {
  const HANDLE handle =
      open_below(parent, name, FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | extra_access, share,
                 FILE_CREATE, FILE_DIRECTORY_FILE, failure);
  if (handle != INVALID_HANDLE_VALUE) {
    seam().answer(seam_call::folder_made, name);
  }
  return handle;
}

// The class of the folder open as `folder` at `path`: through the handle, and again from the
// path alone (see path_shows_link); a link by either counts.
reparse_class folder_reparse_class(const native_handle& folder, const std::wstring& path,
                                   std::error_code& error) {
  const reparse_class by_handle = reparse_class_of(folder.get(), path, error);
  if (error || by_handle == reparse_class::link) {
    return by_handle;
  }
  const reparse_class by_path = reparse_class_at(path, error);
  return by_path == reparse_class::plain ? by_handle : by_path;
}

// Opens the existing entry at `path` as a folder that is neither a link nor a cloud-synced
// folder (a reparse point of any other kind is a plain folder here). An empty handle on failure,
// with `error` set.
native_handle open_folder_at(const std::wstring& path, DWORD share, std::error_code& error) {
  native_handle folder = owned(open_entry(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, share));
  if (!folder) {
    error = last_error();
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!attributes_of(handle_of(folder), info)) {
    error = last_error();
    return {};
  }
  const reparse_class kind = folder_reparse_class(folder, path, error);
  if (error) {
    return {};
  }
  if (kind == reparse_class::link) {
    error = errc::link_in_path;
  } else if (kind == reparse_class::cloud) {
    error = errc::cloud_folder_in_path;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = windows_code(ERROR_DIRECTORY);
  } else {
    return folder;
  }
  return {};
}

// Opens each of `names` below the system path `start`, holding every folder passed until the
// last one is open, so that none of them can be swapped for a link meanwhile. With `create`,
// a missing folder is made and opened in one call below the one held before it; a folder that
// someone made meanwhile is taken as it is, once checked like any other.
folder_handle open_components(const std::wstring& start, DWORD start_share,
                              const std::vector<std::filesystem::path>& names, bool create,
                              std::error_code& error) {
  std::vector<native_handle> chain;
  std::wstring current = start;
  native_handle first = open_folder_at(current, start_share, error);
  if (!first) {
    return {};
  }
  chain.push_back(std::move(first));
  for (const auto& name : names) {
    current = child_path(current, name);
    native_handle next;
    DWORD failure = ERROR_ALREADY_EXISTS;
    if (create) {
      next = owned(make_folder_below(handle_of(chain.back()), name, share_pinned, failure));
    }
    if (!next) {
      if (name_taken(failure)) {
        next = open_folder_at(current, share_pinned, error);
      } else {
        error = windows_code(failure);
      }
    }
    if (!next) {
      return {};
    }
    chain.push_back(std::move(next));
  }
  return tree_access::adopt(reinterpret_cast<HANDLE>(chain.back().release()), current);
}

// The names in the folder open as `folder`, read through the handle itself: a listing by path
// would have to open the folder again, which its own pinned handle forbids.
bool list_names(HANDLE folder, std::vector<std::wstring>& names, std::error_code& error) {
  alignas(8) static thread_local std::byte buffer[65536];
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;;
       kind = FileIdBothDirectoryInfo) {
    if (::GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer) == 0) {
      const DWORD failure = ::GetLastError();
      if (failure == ERROR_NO_MORE_FILES) {
        return true;
      }
      error = windows_code(failure);
      return false;
    }
    for (std::size_t offset = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        names.push_back(std::move(name));
      }
      if (entry->NextEntryOffset == 0) {
        break;
      }
      offset += entry->NextEntryOffset;
    }
  }
}

// Waits while the folder open as `folder` still lists entries: deleted ones that someone else
// holds open keep their names until they let go (unless deleted with POSIX semantics). Sets
// `error` when it cannot be listed, or when it is still not empty once the patience is spent.
void wait_until_empty(HANDLE folder, removal_patience& patience, std::error_code& error) {
  error = patience.retry([&] {
    std::vector<std::wstring> left;
    std::error_code listed;
    if (!list_names(folder, left, listed)) {
      return listed;
    }
    return left.empty() ? std::error_code{} : windows_code(ERROR_DIR_NOT_EMPTY);
  });
}

// One folder being emptied: its handle (held so that it stays where it is), its system path and
// its path below the removed folder, the names still to remove, and whether it keeps a foreign
// entry.
struct listing {
  native_handle folder;
  std::wstring path;
  std::filesystem::path relative;
  std::vector<std::wstring> names;
  std::size_t next = 0;
  bool keeps_foreign = false;
};

constexpr DWORD remove_folder_access =
    DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The removal of one folder tree under a removal_rule, in steps that each take one entry: descend
// into a folder the rule takes, remove a file it takes, and ascend out of a folder whose listing
// is done, removing it unless it keeps a foreign entry. Every folder on the way down stays held,
// so that nobody can move it and put a link in its place; all its steps share one removal's hold
// policy (entry_removal_windows.h).
class tree_removal {
 public:
  explicit tree_removal(const removal_rule& rule) : rule_(rule) {}

  native_handle open(const std::wstring& path, DWORD access, std::error_code& error) {
    return native_handle(open_for_removal(path, access, share_pinned, patience_, error));
  }

  // Empties the held folder `top` at `path` of what the rule takes, all but `spare` right inside
  // it, and removes it unless it keeps `spare` or a foreign entry.
  void run(native_handle top, const std::wstring& path, const std::filesystem::path& spare,
           std::error_code& error) {
    if (!descend(std::move(top), path, {}, error)) {
      return;
    }
    std::erase(levels_.back().names, spare.native());
    spare_ = !spare.empty();
    while (!levels_.empty()) {
      listing& here = levels_.back();
      const bool stepped = here.next < here.names.size() ? take(here, error) : ascend(error);
      if (!stepped) {
        return;
      }
    }
    if (foreign_) {
      error = errc::foreign_entries_left;
    }
  }

 private:
  bool descend(native_handle folder, const std::wstring& path,
               const std::filesystem::path& relative, std::error_code& error) {
    levels_.push_back({std::move(folder), path, relative, {}, 0, false});
    return list_names(handle_of(levels_.back().folder), levels_.back().names, error);
  }

  void keep(listing& here) {
    here.keeps_foreign = true;
    if (!foreign_) {
      foreign_ = true;
      if (rule_.foreign_found) {
        rule_.foreign_found();
      }
    }
  }

  // Removes the next entry of `here`, or descends into it, or keeps it.
  bool take(listing& here, std::error_code& error) {
    const std::wstring name = here.names[here.next++];
    const std::wstring path = child_path(here.path, name);
    native_handle entry =
        open(path, remove_folder_access | FILE_WRITE_ATTRIBUTES | READ_CONTROL, error);
    if (!entry) {
      if (is_not_found(error)) {
        error.clear();  // gone meanwhile, which is what was wanted
        return true;
      }
      return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!attributes_of(handle_of(entry), info)) {
      error = last_error();
      return false;
    }
    const std::filesystem::path relative = here.relative / name;
    const bool is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A reparse point (link, junction, mounted volume) is never taken, and neither is what a link
    // leads to: a handle that shows no reparse point where the path shows one holds the target.
    // Nor is an entry of someone else's.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || path_shows_link(path) ||
        !owned_by_caller(handle_of(entry), path) ||
        !rule_.ours(relative, is_folder, is_folder ? identity_of(info) : folder_identity{})) {
      keep(here);
      return true;
    }
    if (is_folder) {
      return descend(std::move(entry), path, relative, error);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = info.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
      if (basic.FileAttributes == 0) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      }
      ::SetFileInformationByHandle(handle_of(entry), FileBasicInfo, &basic, sizeof basic);
    }
    delete_entry(entry.get(), patience_, error);
    return !error;
  }

  // Leaves the folder whose listing is done: it stays when it keeps a foreign entry (and so does
  // every folder above it) or, at the top, the spare entry; otherwise it goes once empty (an
  // entry deleted inside may still be held by someone), when its own handle closes.
  bool ascend(std::error_code& error) {
    listing& here = levels_.back();
    const bool top = levels_.size() == 1;
    if (here.keeps_foreign || (top && spare_)) {
      if (!top) {
        levels_[levels_.size() - 2].keeps_foreign |= here.keeps_foreign;
      }
    } else {
      wait_until_empty(handle_of(here.folder), patience_, error);
      if (!error) {
        delete_entry(here.folder.get(), patience_, error);
      }
      if (error) {
        return false;
      }
    }
    levels_.pop_back();
    return true;
  }

  const removal_rule& rule_;
  removal_patience patience_;
  std::vector<listing> levels_;
  bool spare_ = false;
  bool foreign_ = false;
};

// Opens the folder held as `folder` once more, with `access`: by the handle itself (an empty
// name relative to it), so that it is the very folder held, wherever it stands.
native_handle reopen(const folder_handle& folder, ACCESS_MASK access, DWORD& failure) {
  return owned(open_below(tree_access::handle(folder), {}, access, share_all, FILE_OPEN,
                          FILE_DIRECTORY_FILE, failure));
}

// Whether `error` is how Windows answers while another program holds a file inside a folder
// (the folder's rename), or the folder itself (its opening for the rename).
bool held_by_another(const std::error_code& error) {
  return error.category() == std::system_category() &&
         (error.value() == ERROR_SHARING_VIOLATION || error.value() == ERROR_ACCESS_DENIED);
}

// Whether `error`, the answer to a folder's flush, says that the volume cannot flush a folder
// (a network share: STATUS_INVALID_DEVICE_REQUEST or STATUS_NOT_SUPPORTED) rather than that
// the flush failed.
bool folder_flush_refused(const std::error_code& error) {
  return error.category() == std::system_category() &&
         (error.value() == ERROR_INVALID_FUNCTION || error.value() == ERROR_NOT_SUPPORTED);
}

}  // namespace

folder_identity folder_handle::identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle_ || !attributes_of(handle_of(handle_), info)) {
    return {};
  }
  return identity_of(info);
}

folder_handle open_folder_path(const std::filesystem::path& path, bool create,
                               std::error_code& error) {
  error.clear();
  // The volume's root is shared with everyone; the folders below it are held while walked.
  const std::filesystem::path absolute = absolute_path(path, error);
  if (error) {
    return {};
  }
  const rooted_path split = split_absolute(absolute);
  return open_components(system_path(split.root), share_all, split.names, create, error);
}

folder_handle open_folder_below(const folder_handle& base, const std::filesystem::path& relative,
                                bool create, std::error_code& error) {
  error.clear();
  std::vector<std::filesystem::path> names;
  for (const auto& element : relative) {
    if (!element.empty() && element != ".") {
      names.push_back(element);
    }
  }
  return open_components(tree_access::path(base), share_pinned, names, create, error);
}

folder_handle create_folder(const folder_handle& parent, const std::filesystem::path& name,
                            std::error_code& error) {
  error.clear();
  DWORD failure = 0;
  const HANDLE made = make_folder_below(tree_access::handle(parent), name, share_pinned, failure);
  if (made != INVALID_HANDLE_VALUE) {
    return tree_access::adopt(made, child_path(tree_access::path(parent), name));
  }
  if (name_taken(failure)) {
    // What holds the name is examined as the walk examines a folder on its way; a cloud-synced
    // folder is a folder like any other here.
    std::error_code found;
    if (open_folder_at(child_path(tree_access::path(parent), name), share_all, found) ||
        found == errc::cloud_folder_in_path) {
      error = errc::folder_exists;
      return {};
    }
    if (found == errc::link_in_path) {
      error = found;
      return {};
    }
  }
  error = windows_code(failure);
  return {};
}

namespace {

// Whether the entry open as `named` is the held `folder`, with its attributes in `attributes`;
// false with `error` set when either cannot be read.
bool is_held_folder(const native_handle& named, const folder_handle& folder, DWORD& attributes,
                    std::error_code& error) {
  BY_HANDLE_FILE_INFORMATION named_info{};
  BY_HANDLE_FILE_INFORMATION held_info{};
  if (!attributes_of(handle_of(named), named_info) ||
      !attributes_of(tree_access::handle(folder), held_info)) {
    error = last_error();
    return false;
  }
  attributes = named_info.dwFileAttributes;
  return identity_of(named_info) == identity_of(held_info);
}

}  // namespace

bool still_at(const folder_handle& parent, const std::filesystem::path& name,
              const folder_handle& folder, std::error_code& error) {
  error.clear();
  const std::wstring path = child_path(tree_access::path(parent), name);
  const native_handle named = owned(open_entry(path, FILE_READ_ATTRIBUTES, share_all));
  if (!named) {
    const std::error_code failure = last_error();
    if (!is_not_found(failure)) {
      error = failure;
    }
    return false;
  }
  DWORD attributes = 0;
  return is_held_folder(named, folder, attributes, error) &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !path_shows_link(path);
}

bool leads_to(const std::filesystem::path& path, const folder_handle& folder,
              std::error_code& error) {
  error.clear();
  // Opened for its attributes alone and sharing everything, so that no holder is disturbed, the
  // tool's own handles on the folder included.
  const native_handle named =
      owned(::CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!named) {
    const std::error_code failure = last_error();
    if (!is_not_found(failure, not_found_scope::unreachable)) {
      error = failure;
    }
    return false;
  }
  DWORD attributes = 0;
  return is_held_folder(named, folder, attributes, error) &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

read_only_file open_file_below(const folder_handle& parent, const std::filesystem::path& name,
                               std::error_code& error) {
  error.clear();
  DWORD failure = 0;
  native_handle file =
      owned(open_below(tree_access::handle(parent), name, GENERIC_READ, FILE_SHARE_READ, FILE_OPEN,
                       FILE_NON_DIRECTORY_FILE, failure));
  if (!file) {
    error = windows_code(failure);
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  if (!attributes_of(handle_of(file), info) || ::GetFileSizeEx(handle_of(file), &size) == 0) {
    error = last_error();
    return {};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      path_shows_link(child_path(tree_access::path(parent), name))) {
    error = std::make_error_code(std::errc::not_supported);
    return {};
  }
  return read_only_file(std::move(file), static_cast<std::uint64_t>(size.QuadPart));
}

std::vector<std::filesystem::path> list_folder(const folder_handle& folder,
                                               std::error_code& error) {
  error.clear();
  std::vector<std::wstring> names;
  std::vector<std::filesystem::path> paths;
  bool listed = list_names(tree_access::handle(folder), names, error);
  // A folder held as it was found on a path was opened only to be walked through, without the
  // right to list it: it is listed through a second handle that has that right.
  if (!listed && error == windows_code(ERROR_ACCESS_DENIED)) {
    DWORD failure = 0;
    const native_handle listing = reopen(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, failure);
    if (!listing) {
      error = windows_code(failure);
      return {};
    }
    names.clear();
    error.clear();
    listed = list_names(handle_of(listing), names, error);
  }
  if (listed) {
    for (std::wstring& name : names) {
      paths.emplace_back(std::move(name));
    }
  }
  return paths;
}

void ready_for_rename(const folder_handle& parent, const std::filesystem::path& name,
                      folder_handle& folder, std::error_code& error,
                      const std::function<void()>& waiting) {
  error.clear();
  const std::wstring path = child_path(tree_access::path(parent), name);
  // The held handle shares no deletion, not even with this process: it gives way first, and the
  // one opened in its place must prove to be the same folder.
  const folder_identity expected = folder.identity();
  folder.close();
  hold_patience patience(waiting, on_interrupt::give_up);
  native_handle renaming;
  const std::error_code answer = while_held(
      patience,
      [&] {
        std::error_code code = seam().answer(seam_call::open_for_rename, path);
        if (!code) {
          DWORD failure = 0;
          renaming = owned(open_below(tree_access::handle(parent), name,
                                      DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                                      share_pinned, FILE_OPEN, FILE_DIRECTORY_FILE, failure));
          if (!renaming) {
            code = windows_code(failure);
          }
        }
        return code;
      },
      held_by_another);
  if (answer) {
    error = is_not_found(answer) ? make_error_code(errc::not_that_folder) : answer;
    return;
  }
  BY_HANDLE_FILE_INFORMATION held{};
  if (!attributes_of(handle_of(renaming), held)) {
    error = last_error();
    return;
  }
  if ((held.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      identity_of(held) != expected) {
    error = errc::not_that_folder;
    return;
  }
  folder = tree_access::adopt(reinterpret_cast<HANDLE>(renaming.release()), path);
}

void keep_out_of_index(const folder_handle& folder) noexcept {
  DWORD failure = 0;
  const native_handle writable =
      reopen(folder, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, failure);
  FILE_BASIC_INFO basic{};
  if (!writable || ::GetFileInformationByHandleEx(handle_of(writable), FileBasicInfo, &basic,
                                                  sizeof basic) == 0) {
    return;
  }
  // Times of 0 leave them as they are.
  basic.CreationTime.QuadPart = 0;
  basic.LastAccessTime.QuadPart = 0;
  basic.LastWriteTime.QuadPart = 0;
  basic.ChangeTime.QuadPart = 0;
  basic.FileAttributes |= FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  ::SetFileInformationByHandle(handle_of(writable), FileBasicInfo, &basic, sizeof basic);
}

void rename_no_replace(const folder_handle& parent, const std::filesystem::path&,
                       folder_handle& moved, const std::filesystem::path& to,
                       std::error_code& error, const std::function<void()>& waiting) {
  error.clear();
  // The full path of the new name below the held parent, which nobody can move while it is
  // held: the system takes the name as a path of its own (wine refuses a name relative to a
  // root folder handle).
  const std::wstring name = child_path(tree_access::path(parent), to);
  std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  // NTFS renames no folder while any file below it is open: a scanner, the indexer or a sync
  // client that opened one makes the rename fail with access denied or a sharing violation.
  hold_patience patience(waiting, on_interrupt::give_up);
  const std::error_code answer = while_held(
      patience,
      [&] {
        std::error_code code = seam().answer(seam_call::rename, moved.system_path());
        if (!code && ::SetFileInformationByHandle(tree_access::handle(moved), FileRenameInfo, info,
                                                  static_cast<DWORD>(buffer.size())) == 0) {
          code = last_error();
        }
        return code;
      },
      held_by_another);
  if (!answer) {
    moved.rename_to(name);
    return;
  }
  error =
      answer.category() == std::system_category() && name_taken(static_cast<DWORD>(answer.value()))
          ? std::make_error_code(std::errc::file_exists)
          : answer;
}

void flush_folder(const folder_handle& folder, std::error_code& error) {
  error.clear();
  // FlushFileBuffers of a folder wants a handle that may add entries to it; the held one may not.
  DWORD failure = 0;
  const native_handle writable = reopen(folder, FILE_ADD_SUBDIRECTORY, failure);
  if (!writable) {
    error = windows_code(failure);
    return;
  }
  std::error_code answer = seam().answer(seam_call::flush_folder, folder.system_path());
  if (!answer && ::FlushFileBuffers(handle_of(writable)) == 0) {
    answer = last_error();
  }
  if (!folder_flush_refused(answer)) {
    error = answer;
  }
}

void flush_volume(const native_handle& file, std::error_code& error) {
  error = seam().answer(seam_call::flush_volume, {});
  if (!error && ::FlushFileBuffers(handle_of(file)) == 0) {
    error = last_error();
  }
}

void write_out_volume(const folder_handle&) noexcept {}

void remove_empty_folder(const folder_handle& parent, const std::filesystem::path& name,
                         std::error_code& error) {
  error.clear();
  DWORD failure = 0;
  const native_handle folder =
      owned(open_below(tree_access::handle(parent), name, DELETE | FILE_READ_ATTRIBUTES,
                       share_pinned, FILE_OPEN, FILE_DIRECTORY_FILE, failure));
  if (!folder) {
    error = windows_code(failure);
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!attributes_of(handle_of(folder), info)) {
    error = last_error();
    return;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      path_shows_link(child_path(tree_access::path(parent), name))) {
    error = errc::not_that_folder;
    return;
  }
  // The system refuses to delete a folder that holds anything (ERROR_DIR_NOT_EMPTY).
  if (!delete_on_close(handle_of(folder))) {
    error = last_error();
  }
}

void remove_folder_tree(const folder_handle& parent, const std::filesystem::path& name,
                        const folder_identity& expected, const removal_rule& rule,
                        std::error_code& error, const std::filesystem::path& spare) {
  error.clear();
  const std::wstring top_path = child_path(tree_access::path(parent), name);
  tree_removal removal(rule);
  native_handle top = removal.open(top_path, remove_folder_access, error);
  if (!top) {
    if (is_not_found(error)) {
      error = errc::not_that_folder;
    }
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!attributes_of(handle_of(top), info)) {
    error = last_error();
    return;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || identity_of(info) != expected) {
    error = errc::not_that_folder;
    return;
  }
  removal.run(std::move(top), top_path, spare, error);
}

}  // namespace zorit::platform
