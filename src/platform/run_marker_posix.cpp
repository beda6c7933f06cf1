#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/owners_posix.h"
#include "platform/run_marker.h"

namespace zorit::platform {
namespace {

int fd_of(const folder_handle& folder) {
  return static_cast<int>(folder.native());
}

// Reads the whole small file open as `fd`, up to `limit` bytes; false on a failed read.
bool read_small(int fd, std::size_t limit, std::string& out) {
  out.assign(limit + 1, '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return false;
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

}  // namespace

run_marker run_marker::create(const folder_handle& folder, const std::filesystem::path& name,
                              std::string_view content, std::error_code& error) {
  error.clear();
  native_handle file(::openat(fd_of(folder), name.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file) {
    error = last_error();
    return {};
  }
  const int fd = static_cast<int>(file.get());
  // Locked before anything is written: a run that finds it unlocked and empty takes it as
  // foreign, never as stale.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = last_error();
    return {};
  }
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()),
                                      content.size());
  while (!bytes.empty()) {
    const std::size_t written = write_some(file.get(), bytes, error);
    if (error) {
      return {};
    }
    bytes = bytes.subspan(written);
  }
  if (::fsync(fd) != 0) {
    error = last_error();
    return {};
  }
  return run_marker(std::move(file));
}

run_marker::claim run_marker::examine(const folder_handle& folder,
                                      const std::filesystem::path& name, std::string_view content,
                                      run_marker& taken, std::error_code& error) {
  error.clear();
  native_handle file(::openat(fd_of(folder), name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) {
    const std::error_code failure = last_error();
    if (is_not_found(failure)) {
      // Nothing of that name, or the folder itself is no folder: nothing proves it ours.
      struct stat info {};
      return ::fstatat(fd_of(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
                 ? claim::foreign
                 : claim::absent;
    }
    if (failure == std::errc::too_many_symbolic_link_levels) {
      return claim::foreign;
    }
    error = failure;
    return claim::foreign;
  }
  const int fd = static_cast<int>(file.get());
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = last_error();
    return claim::foreign;
  }
  if (!S_ISREG(info.st_mode) || (keeps_owner_and_mode(fd) && info.st_uid != ::geteuid())) {
    return claim::foreign;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return claim::live;
    }
    error = last_error();
    return claim::foreign;
  }
  std::string held;
  if (!read_small(fd, content.size(), held)) {
    error = last_error();
    return claim::foreign;
  }
  return stale_if_holding(std::move(file), held, content, taken);
}

void run_marker::remove(const folder_handle& folder, const std::filesystem::path& name,
                        std::error_code& error) {
  error.clear();
  if (::unlinkat(fd_of(folder), name.c_str(), 0) != 0 && errno != ENOENT) {
    error = last_error();
  }
  handle_.reset();
}

void run_marker::let_go_before_rename() noexcept {}

}  // namespace zorit::platform
