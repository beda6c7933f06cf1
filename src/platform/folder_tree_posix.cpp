#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#ifdef __linux__
// Linux 5.8 reports the mount a file was reached through; older C library headers lack the name.
#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x1000U
#endif
#endif

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/fault_seam.h"
#include "platform/folder_tree.h"
#include "platform/owners_posix.h"

namespace zorit::platform {

// Reaches the descriptor inside a folder handle.
struct tree_access {
  static int fd(const folder_handle& folder) { return static_cast<int>(folder.handle_.get()); }
  static std::optional<folder_handle::held_place>& known_place(const folder_handle& folder) {
    return folder.place_;
  }
  static folder_handle adopt(int fd) {
    folder_handle folder;
    folder.handle_.reset(fd);
    return folder;
  }
};

namespace {

int fd(const native_handle& handle) {
  return static_cast<int>(handle.get());
}

// A folder only passed through needs search permission alone where the system allows it.
#ifdef O_PATH
constexpr int walk_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int walk_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
constexpr int list_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_link(int parent, const char* name) {
  struct stat info {};
  return ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// The mode every folder is made with: the permissions the umask (or a default ACL) leaves of
// 0777, as any folder gets, plus the sticky bit as this run's mark. No umask removes that bit,
// and a folder found with it, owned by the caller and empty, can only be the one just made;
// the mark is taken off once that is proven.
constexpr mode_t made_mode = 0777 | S_ISVTX;

struct listed_entry {
  std::string name;
  unsigned char type = DT_UNKNOWN;
};

// The entries of the folder open as `fd`, "." and ".." left out, read through a descriptor of
// its own so that the listing starts at the beginning. 0, or the errno of the failure.
int list_entries(int fd, std::vector<listed_entry>& entries) {
  entries.clear();
  const int list = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list < 0) {
    return errno;
  }
  DIR* dir = ::fdopendir(list);
  if (dir == nullptr) {
    const int failure = errno;
    ::close(list);
    return failure;
  }
  int failure = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      failure = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      entries.push_back({std::string(name), entry->d_type});
    }
  }
  ::closedir(dir);
  return failure;
}

// Opens the folder `name` of `parent`, which this process has just made with made_mode, and
// proves that it is still that folder: someone who may write `parent` could have moved it away
// and put another folder, maybe someone else's, in its place. -1 on failure, with `error` set
// (errc::folder_replaced when the name leads to another folder, which is left as it is).
int open_made_folder(int parent, const char* name, std::error_code& error) {
  seam().answer(seam_call::folder_made, name);
  native_handle folder(::openat(parent, name, list_flags));
  if (!folder) {
    const int failure = errno;
    error = (failure == ELOOP || failure == ENOTDIR) && is_link(parent, name)
                ? make_error_code(errc::link_in_path)
                : system_error_code(failure);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd(folder), &info) != 0) {
    error = last_error();
    return -1;
  }
  const bool kept = keeps_owner_and_mode(fd(folder));
  bool proven = !kept || (info.st_uid == ::geteuid() && (info.st_mode & S_ISVTX) != 0);
  if (proven) {
    std::vector<listed_entry> entries;
    if (const int failure = list_entries(fd(folder), entries); failure != 0) {
      error = system_error_code(failure);
      return -1;
    }
    proven = entries.empty();
  }
  if (!proven) {
    error = errc::folder_replaced;
    return -1;
  }
  if (kept && ::fchmod(fd(folder), info.st_mode & 07777 & ~mode_t{S_ISVTX}) != 0) {
    error = last_error();
    return -1;
  }
  return static_cast<int>(folder.release());
}

// Opens the folder `name` of `parent` without following a link; with `create`, makes it first
// when it is missing. -1 on failure, with `error` set.
int open_child(int parent, const char* name, bool create, std::error_code& error) {
  for (bool may_create = create;;) {
    const int fd = ::openat(parent, name, walk_flags);
    if (fd >= 0) {
      return fd;
    }
    const int failure = errno;
    if (failure == ENOENT && may_create) {
      may_create = false;
      if (::mkdirat(parent, name, made_mode) == 0) {
        return open_made_folder(parent, name, error);
      }
      // Someone else made it in between; then the next open takes theirs, unless it is a link.
      if (errno == EEXIST) {
        continue;
      }
      error = last_error();
      return -1;
    }
    // O_NOFOLLOW with O_DIRECTORY reports a link as ELOOP or ENOTDIR, depending on the system.
    error = (failure == ELOOP || failure == ENOTDIR) && is_link(parent, name)
                ? make_error_code(errc::link_in_path)
                : system_error_code(failure);
    return -1;
  }
}

folder_handle open_components(int start, const std::filesystem::path& relative, bool create,
                              std::error_code& error) {
  native_handle current;  // empty while still at `start`, which the caller owns
  for (const auto& element : relative) {
    if (element.empty() || element == ".") {
      continue;
    }
    const int next = open_child(current ? fd(current) : start, element.c_str(), create, error);
    current.reset(next);
    if (!current) {
      return {};
    }
  }
  if (!current) {
    current.reset(::fcntl(start, F_DUPFD_CLOEXEC, 0));
    if (!current) {
      error = last_error();
      return {};
    }
  }
  return tree_access::adopt(static_cast<int>(current.release()));
}

// Where a folder is: its device and inode, and the mount it was reached through (0 where the
// system cannot tell). A bind mount shows the same device as the volume it repeats; only the
// mount tells them apart.
struct place {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t mount = 0;
};

bool place_of(int fd, place& out) {
#ifdef __linux__
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &info) == 0) {
    out.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    out.inode = static_cast<ino_t>(info.stx_ino);
    out.mount = (info.stx_mask & STATX_MNT_ID) != 0 ? info.stx_mnt_id : 0;
    return true;
  }
#endif
  struct stat info_fallback {};
  if (::fstat(fd, &info_fallback) != 0) {
    return false;
  }
  out = {info_fallback.st_dev, info_fallback.st_ino, 0};
  return true;
}

// Where an open folder is, asked of the system once for each handle.
bool place_of(const folder_handle& folder, place& out) {
  if (!folder) {
    return false;
  }
  auto& known = tree_access::known_place(folder);
  if (!known) {
    place asked;
    if (!place_of(tree_access::fd(folder), asked)) {
      return false;
    }
    known = {static_cast<std::uint64_t>(asked.device), static_cast<std::uint64_t>(asked.inode),
             asked.mount};
  }
  out = {static_cast<dev_t>(known->device), static_cast<ino_t>(known->inode), known->mount};
  return true;
}

// The one way a folder's identity is taken on POSIX: its device and inode.
folder_identity identity_of(const place& where) {
  return {static_cast<std::uint64_t>(where.device), static_cast<std::uint64_t>(where.inode)};
}

bool same_mount(const place& a, const place& b) {
  return a.device == b.device && (a.mount == 0 || b.mount == 0 || a.mount == b.mount);
}

bool same_folder(const place& a, const place& b) {
  return a.inode == b.inode && same_mount(a, b);
}

// Whether the entry described by `info`, found in the folder open as `folder`, is owned as this
// process's files are; on a file system that keeps no owners of its own nothing can tell, and
// every entry passes.
bool owned_by_caller(int folder, const struct stat& info) {
  return info.st_uid == ::geteuid() || !keeps_owner_and_mode(folder);
}

// One folder being emptied: its name in the folder above and its path below the removed folder,
// where it is, what is left of its last listing, and the names of the foreign entries it keeps.
struct level {
  std::string name;
  std::filesystem::path relative;
  place where;
  std::vector<listed_entry> entries;
  std::size_t next = 0;
  std::vector<std::string> kept;
};

// The removal of one folder tree under a removal_rule, in three steps that each take one entry:
// descend into a folder the rule takes, remove a file it takes, and ascend out of a folder whose
// listing is done, removing it unless it keeps a foreign entry. Only the folder being emptied is
// held open: a folder inside is entered by name and left through its "..", which must lead back
// to the very folder it was entered from, so the number of open descriptors stays the same
// whatever the depth; the names still to remove on each level are kept in memory instead.
class tree_removal {
 public:
  tree_removal(int parent, const removal_rule& rule, std::string spare)
      : parent_(parent), rule_(rule), spare_(std::move(spare)) {}

  // 0 when every entry is gone (or all but the spare one), or the errno of the first failure;
  // sets `foreign` when foreign entries stay.
  int run(native_handle top, const std::string& name, const place& where, bool& foreign) {
    current_ = std::move(top);
    levels_.push_back({name, {}, where, {}, 0, {}});
    for (;;) {
      level& here = levels_.back();
      if (here.next < here.entries.size()) {
        const listed_entry entry = here.entries[here.next++];
        if (const int failure = take(here, entry.name); failure != 0) {
          return failure;
        }
        continue;
      }
      // Everything listed is handled; a new listing shows what was made meanwhile, if anything.
      if (const int failure = relist(here); failure != 0) {
        return failure;
      }
      if (!here.entries.empty()) {
        continue;
      }
      foreign = foreign_;
      if (levels_.size() > 1) {
        if (const int failure = ascend(); failure != 0) {
          return failure;
        }
        continue;
      }
      // The removed folder itself: the caller removes it after the spare entry, if any.
      if (!spare_.empty() || !here.kept.empty()) {
        return 0;
      }
      current_.reset();
      return ::unlinkat(parent_, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
    }
  }

 private:
  int relist(level& here) {
    if (const int failure = list_entries(fd(current_), here.entries); failure != 0) {
      return failure;
    }
    here.next = 0;
    std::erase_if(here.entries, [&](const listed_entry& entry) {
      return (levels_.size() == 1 && entry.name == spare_) ||
             std::find(here.kept.begin(), here.kept.end(), entry.name) != here.kept.end();
    });
    return 0;
  }

  void keep(level& here, const std::string& name) {
    here.kept.push_back(name);
    if (!foreign_) {
      foreign_ = true;
      if (rule_.foreign_found) {
        rule_.foreign_found();
      }
    }
  }

  // Removes the entry `name` of the current folder, or descends into it, or keeps it.
  int take(level& here, const std::string& name) {
    struct stat info {};
    if (::fstatat(fd(current_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? 0 : errno;  // gone meanwhile, which is what was wanted
    }
    const std::filesystem::path relative = here.relative / name;
    const bool owned = owned_by_caller(fd(current_), info);
    if (S_ISREG(info.st_mode)) {
      if (!owned || !rule_.ours(relative, false, {})) {
        keep(here, name);
        return 0;
      }
      return ::unlinkat(fd(current_), name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
    }
    if (!S_ISDIR(info.st_mode) || !owned) {
      keep(here, name);  // a link, a device, a socket, or anyone else's
      return 0;
    }
    native_handle child(::openat(fd(current_), name.c_str(), list_flags));
    if (!child) {
      if (errno == ENOENT) {
        return 0;
      }
      if (errno == ENOTDIR || errno == ELOOP) {
        keep(here, name);  // replaced by a link or a file since it was looked at
        return 0;
      }
      return errno;
    }
    place child_place;
    if (!place_of(fd(child), child_place)) {
      return errno;
    }
    // Something mounted here (another volume, or a bind mount that repeats a folder of this
    // one) is not the folder's own content.
    if (!same_mount(child_place, levels_.front().where) ||
        !rule_.ours(relative, true, identity_of(child_place))) {
      keep(here, name);
      return 0;
    }
    levels_.push_back({name, relative, child_place, {}, 0, {}});
    current_ = std::move(child);
    return relist(levels_.back());
  }

  // Leaves the current folder, whose listing is done, for the one above, and removes it there
  // unless it keeps a foreign entry.
  int ascend() {
    const level& here = levels_.back();
    level& outer = levels_[levels_.size() - 2];
    native_handle above(::openat(fd(current_), "..", list_flags));
    if (!above) {
      return errno;
    }
    place above_place;
    if (!place_of(fd(above), above_place)) {
      return errno;
    }
    // The folder was moved out from under the removal: what it left is not followed.
    struct stat info {};
    if (!same_folder(above_place, outer.where) ||
        ::fstatat(fd(above), here.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        info.st_dev != here.where.device || info.st_ino != here.where.inode) {
      return ENOENT;
    }
    current_ = std::move(above);
    if (!here.kept.empty()) {
      outer.kept.push_back(here.name);
    } else if (::unlinkat(fd(current_), here.name.c_str(), AT_REMOVEDIR) != 0) {
      return errno;
    }
    levels_.pop_back();
    return 0;
  }

  int parent_;
  const removal_rule& rule_;
  std::string spare_;
  native_handle current_;
  std::vector<level> levels_;
  bool foreign_ = false;
};

}  // namespace

folder_identity folder_handle::identity() const {
  place where;
  if (!place_of(*this, where)) {
    return {};
  }
  return identity_of(where);
}

folder_handle open_folder_path(const std::filesystem::path& path, bool create,
                               std::error_code& error) {
  error.clear();
  const std::filesystem::path root = path.root_path();
  const native_handle start(::open(root.empty() ? "." : root.c_str(), walk_flags));
  if (!start) {
    error = last_error();
    return {};
  }
  return open_components(fd(start), path.relative_path(), create, error);
}

folder_handle open_folder_below(const folder_handle& base, const std::filesystem::path& relative,
                                bool create, std::error_code& error) {
  error.clear();
  return open_components(tree_access::fd(base), relative, create, error);
}

folder_handle create_folder(const folder_handle& parent, const std::filesystem::path& name,
                            std::error_code& error) {
  error.clear();
  const int parent_fd = tree_access::fd(parent);
  if (::mkdirat(parent_fd, name.c_str(), made_mode) != 0) {
    const int failure = errno;
    struct stat info {};
    if (failure == EEXIST && ::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(info.st_mode)) {
        error = errc::link_in_path;
        return {};
      }
      if (S_ISDIR(info.st_mode)) {
        error = errc::folder_exists;
        return {};
      }
    }
    error = system_error_code(failure);
    return {};
  }
  const int folder = open_made_folder(parent_fd, name.c_str(), error);
  if (folder < 0) {
    return {};
  }
  return tree_access::adopt(folder);
}

bool still_at(const folder_handle& parent, const std::filesystem::path& name,
              const folder_handle& folder, std::error_code& error) {
  error.clear();
  place held;
  if (!place_of(folder, held)) {
    error = last_error();
    return false;
  }
  // The name is looked up as a path would be, so that a mount over it shows what is mounted.
  place named;
#ifdef __linux__
  struct statx info {};
  if (::statx(tree_access::fd(parent), name.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_INO | STATX_MNT_ID, &info) == 0) {
    if (!S_ISDIR(info.stx_mode)) {
      return false;
    }
    named.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    named.inode = static_cast<ino_t>(info.stx_ino);
    named.mount = (info.stx_mask & STATX_MNT_ID) != 0 ? info.stx_mnt_id : 0;
    return same_folder(named, held);
  }
  if (errno != ENOSYS) {
    const std::error_code failure = last_error();
    if (!is_not_found(failure)) {
      error = failure;
    }
    return false;
  }
#endif
  struct stat info_fallback {};
  if (::fstatat(tree_access::fd(parent), name.c_str(), &info_fallback, AT_SYMLINK_NOFOLLOW) != 0) {
    const std::error_code failure = last_error();
    if (!is_not_found(failure)) {
      error = failure;
    }
    return false;
  }
  named = {info_fallback.st_dev, info_fallback.st_ino, 0};
  return S_ISDIR(info_fallback.st_mode) && same_folder(named, held);
}

bool leads_to(const std::filesystem::path& path, const folder_handle& folder,
              std::error_code& error) {
  error.clear();
  struct stat named {};
  struct stat held {};
  if (::stat(path.c_str(), &named) != 0) {
    const std::error_code failure = last_error();
    if (!is_not_found(failure)) {
      error = failure;
    }
    return false;
  }
  if (::fstat(tree_access::fd(folder), &held) != 0) {
    error = last_error();
    return false;
  }
  return S_ISDIR(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

read_only_file open_file_below(const folder_handle& parent, const std::filesystem::path& name,
                               std::error_code& error) {
  error.clear();
  native_handle file(::openat(tree_access::fd(parent), name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) {
    error = last_error();
    return {};
  }
  struct stat info {};
  if (::fstat(fd(file), &info) != 0) {
    error = last_error();
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    error = std::make_error_code(std::errc::not_supported);
    return {};
  }
  return read_only_file(std::move(file), static_cast<std::uint64_t>(info.st_size));
}

std::vector<std::filesystem::path> list_folder(const folder_handle& folder,
                                               std::error_code& error) {
  error.clear();
  std::vector<listed_entry> entries;
  std::vector<std::filesystem::path> names;
  if (const int failure = list_entries(tree_access::fd(folder), entries); failure != 0) {
    error = system_error_code(failure);
    return names;
  }
  for (listed_entry& entry : entries) {
    names.emplace_back(std::move(entry.name));
  }
  return names;
}

void ready_for_rename(const folder_handle&, const std::filesystem::path&, folder_handle&,
                      std::error_code& error, const std::function<void()>&) {
  error.clear();
}

void rename_no_replace(const folder_handle& parent, const std::filesystem::path& from,
                       folder_handle&, const std::filesystem::path& to, std::error_code& error,
                       const std::function<void()>&) {
  error.clear();
  if (const std::error_code answer = seam().answer(seam_call::rename, from)) {
    error = answer;
    return;
  }
  const int parent_fd = tree_access::fd(parent);
#ifdef __linux__
  if (::renameat2(parent_fd, from.c_str(), parent_fd, to.c_str(), RENAME_NOREPLACE) == 0) {
    return;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    error = last_error();
    return;
  }
#endif
  // A file system that cannot refuse to replace in the rename itself: the name is tested right
  // before it, and a plain rename replaces only an empty folder anyway.
  struct stat info {};
  if (::fstatat(parent_fd, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    error = std::make_error_code(std::errc::file_exists);
    return;
  }
  if (errno != ENOENT) {
    error = last_error();
    return;
  }
  if (::renameat(parent_fd, from.c_str(), parent_fd, to.c_str()) != 0) {
    error = errno == ENOTEMPTY ? std::make_error_code(std::errc::file_exists) : last_error();
  }
}

void keep_out_of_index(const folder_handle&) noexcept {}

void flush_folder(const folder_handle& folder, std::error_code& error) {
  error.clear();
  // A descriptor opened only to walk (O_PATH) cannot be synced: the folder is opened for
  // reading through it.
  const native_handle readable(::openat(tree_access::fd(folder), ".", list_flags));
  if (!readable || ::fsync(fd(readable)) != 0) {
    error = last_error();
  }
}

void flush_volume(const native_handle& file, std::error_code& error) {
  error = seam().answer(seam_call::flush_volume, {});
  if (error) {
    return;
  }
#ifdef __linux__
  if (::syncfs(fd(file)) != 0) {
    error = last_error();
  }
#else
  if (::fsync(fd(file)) != 0) {
    error = last_error();
  }
#endif
}

void write_out_volume(const folder_handle& folder) noexcept {
#ifdef __linux__
  // As in flush_folder: syncfs takes no descriptor opened only to walk.
  const native_handle readable(::openat(tree_access::fd(folder), ".", list_flags));
  if (readable) {
    ::syncfs(fd(readable));
  }
#else
  static_cast<void>(folder);
#endif
}

void remove_empty_folder(const folder_handle& parent, const std::filesystem::path& name,
                         std::error_code& error) {
  error.clear();
  const int parent_fd = tree_access::fd(parent);
  struct stat info {};
  if (::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    error = last_error();
    return;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = errc::not_that_folder;
    return;
  }
  // A link put in its place meanwhile makes this fail (ENOTDIR) rather than follow it.
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) {
    error = errno == ENOTDIR ? make_error_code(errc::not_that_folder) : last_error();
  }
}

void remove_folder_tree(const folder_handle& parent, const std::filesystem::path& name,
                        const folder_identity& expected, const removal_rule& rule,
                        std::error_code& error, const std::filesystem::path& spare) {
  error.clear();
  const int parent_fd = tree_access::fd(parent);
  native_handle top(::openat(parent_fd, name.c_str(), list_flags));
  if (!top) {
    const std::error_code failure = last_error();
    // Gone, or replaced by a file or a link: not the folder this run made.
    error = is_not_found(failure) || failure == std::errc::too_many_symbolic_link_levels
                ? make_error_code(errc::not_that_folder)
                : failure;
    return;
  }
  place where;
  if (!place_of(fd(top), where)) {
    error = last_error();
    return;
  }
  if (identity_of(where) != expected) {
    error = errc::not_that_folder;
    return;
  }
  bool foreign = false;
  tree_removal removal(parent_fd, rule, spare.string());
  if (const int failure = removal.run(std::move(top), name.string(), where, foreign);
      failure != 0) {
    error = system_error_code(failure);
  } else if (foreign) {
    error = errc::foreign_entries_left;
  }
}

}  // namespace zorit::platform
