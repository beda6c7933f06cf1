#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
// Linux 5.8 reports the mount a file was reached through; older C library headers lack the name.
#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x1000U
#endif
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/folder_tree.h"

namespace zorit::platform {

// Reaches the descriptors inside the handle classes.
struct tree_access {
  static int fd(const folder_handle& folder) { return static_cast<int>(folder.native_); }
  static folder_handle adopt(int fd) {
    folder_handle folder;
    folder.native_ = fd;
    return folder;
  }
  static new_file adopt_file(int fd) {
    new_file file;
    file.native_ = fd;
    return file;
  }
};

namespace {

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

// A descriptor closed when it goes out of scope.
class descriptor {
 public:
  explicit descriptor(int fd = -1) noexcept : fd_(fd) {}
  ~descriptor() { reset(); }
  descriptor(descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  descriptor& operator=(descriptor&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.fd_, -1));
    }
    return *this;
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;

  int get() const noexcept { return fd_; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

// The mode every folder is made with: the permissions the umask (or a default ACL) leaves of
// 0777, as any folder gets, plus the sticky bit as this run's mark. No umask removes that bit,
// and a folder found with it, owned by the caller and empty, can only be the one just made;
// the mark is taken off once that is proven.
constexpr mode_t made_mode = 0777 | S_ISVTX;

// File systems that keep no POSIX owner and mode of their own (FAT, exFAT, NTFS, FUSE, SMB,
// VirtualBox shared folders) show every entry with the owner and mode of their mount options,
// so neither can prove anything there, and the mark is not kept.
bool keeps_owner_and_mode(int fd) {
#ifdef __linux__
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) {
    return true;
  }
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x4d44UL:      // FAT
    case 0x2011BAB0UL:  // exFAT
    case 0x5346544eUL:  // NTFS
    case 0x7366746eUL:  // NTFS (ntfs3)
    case 0x65735546UL:  // FUSE (ntfs-3g, exfat-fuse, ...)
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x786f4256UL:  // VirtualBox shared folder
      return false;
    default:
      return true;
  }
#else
  (void)fd;
  return true;
#endif
}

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
// (`replaced` when the name leads to another folder, which is left as it is).
int open_made_folder(int parent, const char* name, tree_error& error) {
  run_folder_made_hook(name);
  descriptor folder(::openat(parent, name, list_flags));
  if (folder.get() < 0) {
    const int failure = errno;
    if ((failure == ELOOP || failure == ENOTDIR) && is_link(parent, name)) {
      error.link = true;
    }
    error.code = system_error_code(failure);
    return -1;
  }
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0) {
    error.code = system_error_code(errno);
    return -1;
  }
  const bool kept = keeps_owner_and_mode(folder.get());
  bool proven = !kept || (info.st_uid == ::geteuid() && (info.st_mode & S_ISVTX) != 0);
  if (proven) {
    std::vector<listed_entry> entries;
    if (const int failure = list_entries(folder.get(), entries); failure != 0) {
      error.code = system_error_code(failure);
      return -1;
    }
    proven = entries.empty();
  }
  if (!proven) {
    error.replaced = true;
    error.code = system_error_code(EEXIST);
    return -1;
  }
  if (kept && ::fchmod(folder.get(), info.st_mode & 07777 & ~mode_t{S_ISVTX}) != 0) {
    error.code = system_error_code(errno);
    return -1;
  }
  return folder.release();
}

// Opens the folder `name` of `parent` without following a link; with `create`, makes it first
// when it is missing. -1 on failure, with `error` set.
int open_child(int parent, const char* name, bool create, tree_error& error) {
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
      error.code = system_error_code(errno);
      return -1;
    }
    // O_NOFOLLOW with O_DIRECTORY reports a link as ELOOP or ENOTDIR, depending on the system.
    if ((failure == ELOOP || failure == ENOTDIR) && is_link(parent, name)) {
      error.link = true;
    }
    error.code = system_error_code(failure);
    return -1;
  }
}

folder_handle open_components(int start, const std::filesystem::path& relative, bool create,
                              tree_error& error) {
  int current = start;
  for (const auto& element : relative) {
    if (element.empty() || element == ".") {
      continue;
    }
    const int next = open_child(current, element.c_str(), create, error);
    if (current != start) {
      ::close(current);
    }
    if (next < 0) {
      return {};
    }
    current = next;
  }
  if (current == start) {
    current = ::fcntl(start, F_DUPFD_CLOEXEC, 0);
    if (current < 0) {
      error.code = system_error_code(errno);
      return {};
    }
  }
  return tree_access::adopt(current);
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

bool same_mount(const place& a, const place& b) {
  return a.device == b.device && (a.mount == 0 || b.mount == 0 || a.mount == b.mount);
}

bool same_folder(const place& a, const place& b) {
  return a.inode == b.inode && same_mount(a, b);
}

// One folder being emptied: its name in the folder above, where it is, and what is left of its
// last listing.
struct level {
  std::string name;
  place where;
  std::vector<listed_entry> entries;
  std::size_t next = 0;
};

}  // namespace

void folder_handle::close_native(std::intptr_t native) noexcept {
  ::close(static_cast<int>(native));
}

folder_identity folder_handle::identity() const {
  struct stat info {};
  if (native_ == invalid || ::fstat(static_cast<int>(native_), &info) != 0) {
    return {};
  }
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

folder_handle open_folder_path(const std::filesystem::path& path, bool create, tree_error& error) {
  error = {};
  const std::filesystem::path root = path.root_path();
  const int start = ::open(root.empty() ? "." : root.c_str(), walk_flags);
  if (start < 0) {
    error.code = system_error_code(errno);
    return {};
  }
  folder_handle folder = open_components(start, path.relative_path(), create, error);
  ::close(start);
  return folder;
}

folder_handle open_folder_below(const folder_handle& base, const std::filesystem::path& relative,
                                bool create, tree_error& error) {
  error = {};
  return open_components(tree_access::fd(base), relative, create, error);
}

folder_handle create_folder(const folder_handle& parent, const std::filesystem::path& name,
                            create_outcome& outcome, tree_error& error) {
  error = {};
  const int fd = tree_access::fd(parent);
  if (::mkdirat(fd, name.c_str(), made_mode) != 0) {
    const int failure = errno;
    struct stat info {};
    if (failure == EEXIST && ::fstatat(fd, name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode)) {
      outcome = create_outcome::exists;
      return {};
    }
    error.code = system_error_code(failure);
    outcome = create_outcome::failed;
    return {};
  }
  const int folder = open_made_folder(fd, name.c_str(), error);
  if (folder < 0) {
    outcome = error.replaced ? create_outcome::replaced : create_outcome::failed;
    return {};
  }
  outcome = create_outcome::created;
  return tree_access::adopt(folder);
}

new_file::~new_file() {
  if (native_ >= 0) {
    ::close(static_cast<int>(native_));
  }
}

new_file::new_file(new_file&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

new_file& new_file::operator=(new_file&& other) noexcept {
  if (this != &other) {
    if (native_ >= 0) {
      ::close(static_cast<int>(native_));
    }
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}

bool new_file::write(std::span<const std::uint8_t> bytes) {
  if (native_ < 0) {
    return false;
  }
  const auto* next = bytes.data();
  std::size_t remaining = bytes.size();
  while (remaining > 0) {
    const ssize_t written =
        ::write(static_cast<int>(native_), next, std::min<std::size_t>(remaining, SSIZE_MAX));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    next += written;
    remaining -= static_cast<std::size_t>(written);
  }
  return true;
}

bool new_file::close() {
  if (native_ < 0) {
    return false;
  }
#ifdef __linux__
  // Starts writing out what copy_from left of a file of 1 MiB or more: the part after its last
  // full 8 MiB window. Smaller files are left to the system, which writes them out together in
  // large requests rather than one small request each. Only a hint.
  constexpr off_t window = off_t{8} << 20;
  const off_t end = ::lseek(static_cast<int>(native_), 0, SEEK_CUR);
  if (end >= off_t{1} << 20 && end % window != 0) {
    ::sync_file_range(static_cast<int>(native_), end / window * window, 0, SYNC_FILE_RANGE_WRITE);
  }
#endif
  const int result = ::close(static_cast<int>(std::exchange(native_, -1)));
  // Linux releases the descriptor even when close is interrupted.
  return result == 0 || errno == EINTR;
}

new_file create_file(const folder_handle& parent, const std::filesystem::path& name, bool& exists) {
  exists = false;
  const int fd = ::openat(tree_access::fd(parent), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    exists = errno == EEXIST;
    return {};
  }
  return tree_access::adopt_file(fd);
}

removal remove_folder_tree(const folder_handle& parent, const std::filesystem::path& name,
                           const folder_identity& expected, std::error_code& error) {
  error.clear();
  const int parent_fd = tree_access::fd(parent);
  descriptor current(::openat(parent_fd, name.c_str(), list_flags));
  if (current.get() < 0) {
    const int failure = errno;
    if (failure == ENOENT || failure == ENOTDIR || failure == ELOOP) {
      return removal::not_that_folder;
    }
    error = system_error_code(failure);
    return removal::failed;
  }
  const auto fail = [&](int failure) {
    error = system_error_code(failure);
    return removal::failed;
  };
  place top;
  if (!place_of(current.get(), top)) {
    return fail(errno);
  }
  if (folder_identity{static_cast<std::uint64_t>(top.device),
                      static_cast<std::uint64_t>(top.inode)} != expected) {
    return removal::not_that_folder;
  }

  // Only the folder being emptied is held open. A folder inside is entered by name and left
  // through its "..", which must lead back to the very folder it was entered from, so the
  // number of open descriptors stays the same whatever the depth; the names still to remove
  // on each level are kept in memory instead.
  std::vector<level> levels;
  levels.push_back({name.string(), top, {}, 0});
  for (;;) {
    level& here = levels.back();
    if (here.next == here.entries.size()) {
      // Everything listed is gone; a new listing shows what was made meanwhile, if anything.
      if (const int failure = list_entries(current.get(), here.entries); failure != 0) {
        return fail(failure);
      }
      here.next = 0;
      if (!here.entries.empty()) {
        continue;
      }
      if (levels.size() == 1) {
        current.reset();
        if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) {
          return fail(errno);
        }
        return removal::removed;
      }
      descriptor above(::openat(current.get(), "..", list_flags));
      if (above.get() < 0) {
        return fail(errno);
      }
      place above_place;
      if (!place_of(above.get(), above_place)) {
        return fail(errno);
      }
      // The folder was moved out from under the removal: what it left is not followed.
      struct stat info {};
      if (!same_folder(above_place, levels[levels.size() - 2].where) ||
          ::fstatat(above.get(), here.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          info.st_dev != here.where.device || info.st_ino != here.where.inode) {
        return fail(ENOENT);
      }
      current = std::move(above);
      if (::unlinkat(current.get(), here.name.c_str(), AT_REMOVEDIR) != 0) {
        return fail(errno);
      }
      levels.pop_back();
      continue;
    }
    const listed_entry entry = here.entries[here.next++];
    bool is_folder = entry.type == DT_DIR;
    if (entry.type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(current.get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(errno);
      }
      is_folder = S_ISDIR(info.st_mode);
    }
    if (is_folder) {
      descriptor child(::openat(current.get(), entry.name.c_str(), list_flags));
      if (child.get() >= 0) {
        place child_place;
        if (!place_of(child.get(), child_place)) {
          return fail(errno);
        }
        if (same_mount(child_place, top)) {
          levels.push_back({entry.name, child_place, {}, 0});
          current = std::move(child);
          continue;
        }
        // Something is mounted here (another volume, or a bind mount that repeats a folder of
        // this one): its content is not ours to remove, and removing the folder fails below.
      } else if (errno != ENOTDIR && errno != ELOOP) {
        return fail(errno);
      } else {
        // Replaced by a link or a file since it was listed: remove that as it is.
        is_folder = false;
      }
    }
    if (::unlinkat(current.get(), entry.name.c_str(), is_folder ? AT_REMOVEDIR : 0) != 0) {
      return fail(errno);
    }
  }
}

}  // namespace zorit::platform
