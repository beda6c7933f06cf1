#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"
#include "platform/path_queries.h"

namespace zorit::platform {
namespace {

bool is_not_found(int error) {
  return error == ENOENT || error == ENOTDIR;
}

}  // namespace

entry_kind status(const std::filesystem::path& path, const std::string& operation) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (is_not_found(error)) {
      return entry_kind::absent;
    }
    throw file_system_error(operation, path, system_error_code(error));
  }
  if (S_ISREG(info.st_mode)) {
    return entry_kind::regular;
  }
  if (S_ISDIR(info.st_mode)) {
    return entry_kind::directory;
  }
  return entry_kind::other;
}

std::uint64_t file_size(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw file_system_error("file_size", path, last_error());
  }
  if (S_ISDIR(info.st_mode)) {
    return 0;
  }
  if (!S_ISREG(info.st_mode)) {
    throw file_system_error("file_size", path, std::make_error_code(std::errc::not_supported));
  }
  return static_cast<std::uint64_t>(info.st_size);
}

component_state examine_component(const std::filesystem::path& component) {
  struct stat info {};
  if (::lstat(component.c_str(), &info) != 0) {
    const int error = errno;
    if (is_not_found(error)) {
      return component_state::missing;
    }
    throw file_system_error("Cannot inspect import destination", component,
                            system_error_code(error));
  }
  return S_ISLNK(info.st_mode) ? component_state::link : component_state::plain;
}

std::uint64_t available_space(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) {
    throw file_system_error("space", path, last_error());
  }
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

}  // namespace zorit::platform

namespace zorit::platform {
namespace {

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
  const auto lower = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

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
    if (equal_ignoring_ascii_case(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  return best.empty() ? exact : folder / best;
}

}  // namespace zorit::platform
