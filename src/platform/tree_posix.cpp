#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <string>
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
      // Someone else may make it in between; then the next open takes theirs, unless it is a
      // link.
      if (::mkdirat(parent, name, 0777) == 0 || errno == EEXIST) {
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

create_outcome create_folder(const folder_handle& parent, const std::filesystem::path& name,
                             std::error_code& error) {
  const int fd = tree_access::fd(parent);
  if (::mkdirat(fd, name.c_str(), 0777) == 0) {
    return create_outcome::created;
  }
  const int failure = errno;
  struct stat info {};
  if (failure == EEXIST && ::fstatat(fd, name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode)) {
    return create_outcome::exists;
  }
  error = system_error_code(failure);
  return create_outcome::failed;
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
