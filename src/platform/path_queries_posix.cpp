/*
 * Answers questions about paths with one or more system calls each and keeps no state between
 * them. The status and size queries use stat, which follows links, while the component check and
 * the name lookup use lstat, so a dangling link still counts as an entry there. The queries that
 * take an error clear it first, and their value on failure can look like an ordinary answer, so a
 * caller must read the error before the result.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <optional>

#include "base/ascii.h"
#include "platform/errors.h"
#include "platform/fault_seam.h"
#include "platform/path_queries.h"

namespace zorit::platform {

entry_kind status(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const std::error_code failure = last_error();
    if (!is_not_found(failure, not_found_scope::unreachable)) {
      error = failure;
    }
    // Reached for a missing path and for a real failure alike; only the error tells them apart.
    return entry_kind::absent;
  }
  if (S_ISREG(info.st_mode)) {
    return entry_kind::regular;
  }
  if (S_ISDIR(info.st_mode)) {
    return entry_kind::directory;
  }
  return entry_kind::other;
}

std::uint64_t file_size(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = last_error();
    return 0;
  }
  if (S_ISDIR(info.st_mode)) {
    return 0;
  }
  if (!S_ISREG(info.st_mode)) {
    error = std::make_error_code(std::errc::not_supported);
    return 0;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

component_state examine_component(const std::filesystem::path& component, std::error_code& error) {
  error.clear();
  struct stat info {};
  if (::lstat(component.c_str(), &info) != 0) {
    const std::error_code failure = last_error();
    if (!is_not_found(failure)) {
      error = failure;
    }
    return component_state::missing;
  }
  return S_ISLNK(info.st_mode) ? component_state::link : component_state::plain;
}

bool reached_without_links(const std::filesystem::path& folder) noexcept {
#if defined(__linux__) && defined(SYS_openat2)
  open_how how{};
  // O_PATH only locates the folder, so the check needs no read permission on the folder itself.
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long opened = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
  // A kernel that lacks the call also lands here, so false means unproven, not that a link was
  // found.
  if (opened < 0) {
    return false;
  }
  ::close(static_cast<int>(opened));
  return true;
#else
  static_cast<void>(folder);
  return false;
#endif
}

std::uint64_t available_space(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  if (const std::optional<std::uint64_t> answer = seam().available_space(path)) {
    return *answer;
  }
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) {
    error = last_error();
    return 0;
  }
  // f_bavail counts units of f_frsize bytes: 1000 units of 4096 give 4096000 bytes.
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::size_t longest_name(const std::filesystem::path& folder) noexcept {
  constexpr std::size_t common_limit = 255;
  try {
    for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
      // pathconf returns -1 both on failure and for no fixed limit, and leaves errno alone in the
      // latter case. Zeroing it first keeps a stale ENOENT from sending the loop on to the parent.
      errno = 0;
      const long limit = ::pathconf(at.c_str(), _PC_NAME_MAX);
      if (limit > 0) {
        return static_cast<std::size_t>(limit);
      }
      if (errno != ENOENT && errno != ENOTDIR) {
        return common_limit;
      }
      // The root is its own parent, so without this the loop would never end; a relative path ends
      // at the empty path instead.
      if (at == at.parent_path()) {
        break;
      }
    }
  } catch (...) {
  }
  return common_limit;
}

std::filesystem::path find_name(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path exact = folder / name;
  struct stat info {};
  // The exact name wins whenever it is there, even as a dangling link. Only a plain
  // "no such entry" sends us to the listing: any other failure (no search permission, a
  // link loop, a component that is a file) stays with the exact name, whose status query
  // then reports it.
  if (::lstat(exact.c_str(), &info) == 0 || errno != ENOENT) {
    return exact;
  }
  // A folder that cannot be listed leaves the exact name too.
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  std::string best;
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string candidate = entries->path().filename().string();
    // Keeping the smallest match makes the result independent of listing order: for "readme",
    // "README" beats "Readme" because 'E' sorts before 'e'.
    if (equal_ignoring_ascii_case<char>(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  return best.empty() ? exact : folder / best;
}

}  // namespace zorit::platform
