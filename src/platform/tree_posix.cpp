#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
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
#include "platform/tree.h"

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

// One folder being emptied: its open listing and its name in the folder above.
struct listing {
  DIR* dir = nullptr;
  std::string name;
  listing(DIR* d, std::string n) : dir(d), name(std::move(n)) {}
  listing(listing&& other) noexcept
      : dir(std::exchange(other.dir, nullptr)), name(std::move(other.name)) {}
  listing& operator=(listing&&) = delete;
  ~listing() {
    if (dir != nullptr) {
      ::closedir(dir);
    }
  }
  int fd() const { return ::dirfd(dir); }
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
  const int top = ::openat(parent_fd, name.c_str(), list_flags);
  if (top < 0) {
    const int failure = errno;
    if (failure == ENOENT || failure == ENOTDIR || failure == ELOOP) {
      return removal::not_that_folder;
    }
    error = system_error_code(failure);
    return removal::failed;
  }
  struct stat info {};
  if (::fstat(top, &info) != 0) {
    error = system_error_code(errno);
    ::close(top);
    return removal::failed;
  }
  if (folder_identity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)} != expected) {
    ::close(top);
    return removal::not_that_folder;
  }
  const dev_t volume = info.st_dev;

  std::vector<listing> stack;
  const auto push = [&](int fd, std::string entry) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      const int failure = errno;
      ::close(fd);
      return failure;
    }
    stack.emplace_back(dir, std::move(entry));
    return 0;
  };
  const auto fail = [&](int failure) {
    error = system_error_code(failure);
    return removal::failed;
  };

  if (const int failure = push(top, name.string()); failure != 0) {
    return fail(failure);
  }
  while (!stack.empty()) {
    listing& current = stack.back();
    errno = 0;
    const dirent* entry = ::readdir(current.dir);
    if (entry == nullptr) {
      if (errno != 0) {
        return fail(errno);
      }
      const std::string finished = current.name;
      stack.pop_back();
      const int above = stack.empty() ? parent_fd : stack.back().fd();
      if (::unlinkat(above, finished.c_str(), AT_REMOVEDIR) != 0) {
        return fail(errno);
      }
      continue;
    }
    const std::string entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") {
      continue;
    }
    const int dir_fd = current.fd();
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat entry_info {};
      if (::fstatat(dir_fd, entry_name.c_str(), &entry_info, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(errno);
      }
      is_folder = S_ISDIR(entry_info.st_mode);
    }
    if (is_folder) {
      const int child = ::openat(dir_fd, entry_name.c_str(), list_flags);
      if (child >= 0) {
        struct stat child_info {};
        if (::fstat(child, &child_info) != 0) {
          const int failure = errno;
          ::close(child);
          return fail(failure);
        }
        if (child_info.st_dev == volume) {
          if (const int failure = push(child, entry_name); failure != 0) {
            return fail(failure);
          }
          continue;
        }
        // Another volume is mounted here: its content is not ours to remove.
        ::close(child);
      } else if (errno != ENOTDIR && errno != ELOOP) {
        return fail(errno);
      } else {
        // Replaced by a link or a file since it was listed: remove that as it is.
        is_folder = false;
      }
    }
    if (::unlinkat(dir_fd, entry_name.c_str(), is_folder ? AT_REMOVEDIR : 0) != 0) {
      return fail(errno);
    }
  }
  return removal::removed;
}

}  // namespace zorit::platform
