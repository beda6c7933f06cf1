// The guard against writing or deleting through a link: a path is refused when it, or any
// existing folder above it up to the root, is a link. It changes nothing on disk, and its
// answer holds only for the moment of each query, so the import asks again at every step.
#pragma once

#include <filesystem>

namespace zorit {

// Examines the absolute form of `path` and each of its parents, root included. Raises the
// "absolute" file_system_error, the "Cannot inspect import destination" file_system_error for a
// component that cannot be examined (a missing one is passed over), or "Import destination
// must not contain symbolic links or junctions".
void check_import_destination(const std::filesystem::path& path);

// Refuses, before anything is looked up, a destination that as typed cannot name a new folder
// on this system: on Windows a device path, a reserved device name (CON, NUL, COM1, ...) in any
// component, or a name ending in a dot or a space, which Windows would create under another
// name. The message quotes the path as typed.
void check_destination_form(const std::filesystem::path& typed);

}  // namespace zorit
