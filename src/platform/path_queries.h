// File-system queries by path: status, size, link examination of one path component or of a
// whole path, free space, and the spelling of a name in a folder. A failure sets `error` with the
// system's own code (cleared on success); the caller names the operation when it raises it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace zorit::platform {

enum class entry_kind { absent, regular, directory, other };

// Status of `path`, following links. A path that names nothing (is_not_found with
// not_found_scope::unreachable) gives `absent` without an error.
entry_kind status(const std::filesystem::path& path, std::error_code& error);

// Size in bytes of the file at `path`, following links. A directory has size 0; any other
// entry that is no regular file sets std::errc::not_supported.
std::uint64_t file_size(const std::filesystem::path& path, std::error_code& error);

enum class component_state { missing, plain, link, cloud };

// Examines one path component without following it: `link` for a symbolic link (POSIX), or on
// Windows a reparse point that stands for another name (symbolic link, junction, mount point);
// `cloud` for an entry Windows keeps synced or tiered to the cloud (a cloud-files placeholder,
// seen as the tool asks to see them, or OneDrive's or Azure File Sync's tag); `missing` when it
// does not exist (is_not_found with not_found_scope::missing). Any other reparse point is
// `plain`. Any other failure sets `error`.
component_state examine_component(const std::filesystem::path& component, std::error_code& error);

// Whether the folder at absolute `folder` is reached from its root through folders alone, no
// component a link, proven by the system in one call (Linux's openat2). False when that cannot
// be proven, for whatever reason (a link, a missing or unreadable component, a system without
// such a call, Windows): the caller then examines each component with examine_component.
bool reached_without_links(const std::filesystem::path& folder) noexcept;

// Bytes of the volume holding `path` that are available to the calling user.
std::uint64_t available_space(const std::filesystem::path& path, std::error_code& error);

// The longest name, in the system's units (bytes on POSIX, UTF-16 units on Windows), that the
// volume holding `folder` (or, where `folder` does not exist yet, its nearest existing ancestor)
// takes for one entry; 255, the most common limit, where the system cannot tell.
std::size_t longest_name(const std::filesystem::path& folder) noexcept;

// `folder` joined with `name`, spelled as the folder holds it. Where the file system tells
// letter case apart, an entry named exactly `name` wins; otherwise the first entry in byte
// order that equals `name` ignoring ASCII case; otherwise `name` as given. Where the file
// system ignores case, `name` as given. Never fails: a folder that cannot be listed leaves
// `name` as given, and the query of the path then reports why.
std::filesystem::path find_name(const std::filesystem::path& folder, const std::string& name);

}  // namespace zorit::platform
