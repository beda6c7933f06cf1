// File-system queries whose failures must carry the system's own error codes: status,
// size, link examination of one path component, and free space. Each failure raises a
// file_system_error naming the operation and the one path it concerns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zorit::platform {

enum class entry_kind { absent, regular, directory, other };

// Status of `path`, following links. Errors of the not-found class (ENOENT and ENOTDIR on
// POSIX; codes 2, 3, 53, 64, 123 and 267 on Windows) give `absent`; any other failure raises
// a file_system_error with `operation`, the code and `path`.
entry_kind status(const std::filesystem::path& path, const std::string& operation);

// Size in bytes of the file at `path`, following links. A directory has size 0. Failures
// raise the "file_size" file_system_error.
std::uint64_t file_size(const std::filesystem::path& path);

enum class component_state { missing, plain, link };

// Examines one path component without following it: `link` for a symbolic link, junction,
// mount point or other reparse point (Windows) or a symbolic link (POSIX); `missing` when it
// does not exist (ENOENT/ENOTDIR; Windows codes 2 and 3). Any other failure raises the
// "Cannot inspect import destination" file_system_error for `component`.
component_state examine_component(const std::filesystem::path& component);

// Bytes of the volume holding `path` that are available to the calling user. Failures raise
// the "space" file_system_error.
std::uint64_t available_space(const std::filesystem::path& path);

}  // namespace zorit::platform

namespace zorit::platform {

// `folder` joined with `name`, spelled as the folder holds it. Where the file system tells
// letter case apart, an entry named exactly `name` wins; otherwise the first entry in byte
// order that equals `name` ignoring ASCII case; otherwise `name` as given. Where the file
// system ignores case, `name` as given.
std::filesystem::path find_name(const std::filesystem::path& folder, const std::string& name);

}  // namespace zorit::platform
