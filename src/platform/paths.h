// Absolute paths as this system forms them, split into a root and the names below it. The
// destination check, the creation of the destination and its removal all walk the same split,
// so that what is checked is what is created and what is removed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zorit::platform {

// The absolute, lexically normal form of `path`, spelled as the user knows it: on Windows from
// GetFullPathNameW, with an extended-length prefix ("\\?\") only when one was typed. No
// trailing separator unless it is a bare root. Sets `error` when it cannot be formed (an empty
// path included); callers raise that as the "absolute" failure of `path`.
std::filesystem::path absolute_path(const std::filesystem::path& path, std::error_code& error);

// An absolute path cut at its root: "/" on POSIX; "C:\", "\\server\share\", "\\?\C:\" or
// "\\?\UNC\server\share\" on Windows. `names` are the components below the root, in order.
struct rooted_path {
  std::filesystem::path root;
  std::vector<std::filesystem::path> names;

  // The root joined with the first `count` names.
  std::filesystem::path leading(std::size_t count) const;
};

// Splits a path formed by absolute_path (or one with names appended to it).
rooted_path split_absolute(const std::filesystem::path& absolute);

// The absolute path with links resolved and names spelled as stored, along the part of it that
// exists; the rest is appended unchanged. Sets `error` when it cannot be formed.
std::filesystem::path resolved_path(const std::filesystem::path& absolute, std::error_code& error);

// Why a destination, as typed, cannot name a new folder here. Windows refuses device paths
// ("\\.\", and "\\?\" forms other than a drive or UNC path), names holding a character that
// Windows names cannot hold (base/name_characters.h: < > : " | ? * or a control character; the
// drive's "X:" is no name), reserved device names (base/device_names.h: CON, CONIN$, COM1, ...,
// with or without an extension) in any component, and names other than "." and ".." that end in
// a dot or a space, which Windows would silently create under another name. POSIX names are taken
// as they are.
enum class destination_form {
  usable,
  device_path,
  forbidden_character,
  reserved_name,
  trailing_dot_or_space
};
destination_form classify_destination(const std::filesystem::path& typed);

}  // namespace zorit::platform
