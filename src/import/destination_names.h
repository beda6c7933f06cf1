// The destination as typed and the names beside it: the form of a destination refused before
// anything is looked up, the name of the folder an import fills before it is complete, and the
// name of the marker inside it.
#pragma once

#include <filesystem>

namespace zorit {

// Refuses, before anything is looked up, a destination that as typed cannot name a new folder
// on this system: an empty one ("Import destination must not be empty"), and on Windows a
// device path, a name holding a character Windows names cannot hold, a reserved device name
// (CON, NUL, COM1, ...) in any component, or a name ending in a dot or a space, which Windows
// would create under another name. The refusals of a form
// quote the path as typed.
void check_destination_form(const std::filesystem::path& typed);

// The folder an import fills before it is complete: a sibling of the destination named
// `<destination name>.zorit_import-unfinished`, renamed to the destination's own name only once
// every file is written, verified and on stable storage. A destination name too long to take the
// suffix within a name's 255 characters is shortened for it: its beginning, "~" and eight
// hexadecimal digits of a checksum of the whole name. The folder holds the marker file
// `zorit_import-unfinished` until it has its final name.
inline constexpr const char* unfinished_suffix = ".zorit_import-unfinished";
inline constexpr const char* unfinished_marker_name = "zorit_import-unfinished";
std::filesystem::path unfinished_import_path(const std::filesystem::path& destination);

// True when `folder` holds the marker of an unfinished import (its entry, whatever it holds).
bool is_unfinished_import(const std::filesystem::path& folder);

}  // namespace zorit
