// Proof that a disc image, or a game folder, holds the accepted default.xex: its exact size
// first, then its SHA-256 digest; a game folder must also have a `data` folder beside it.
// Both checks print nothing: they return, or raise the failure's message.
#pragma once

#include <filesystem>
#include <vector>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "platform/folder_tree.h"
#include "verify/expected_executable.h"

namespace zorit {

// Finds default.xex (any letter case) among the root files of `files`, the image's list from
// list_files, and verifies its content in the image. The caller walks the image once, for this
// check and for its own use of the list.
void verify_image_executable(const disc_image& image, const std::vector<disc_file>& files,
                             const executable_identity& expected = accepted_executable());

// Verifies `folder`/default.xex and the `data` folder beside it, by their paths with links
// followed. An empty path is the current directory.
void verify_folder_executable(const std::filesystem::path& folder,
                              const executable_identity& expected = accepted_executable());

// The same check of the folder held open as `folder`: each entry is looked up in that folder and
// opened relative to it without following a link, so nothing is reached by a path that could
// lead elsewhere meanwhile. default.xex and data are taken by their exact names when such
// entries exist, otherwise by the first entry (in byte order) equal to them ignoring ASCII
// letter case.
void verify_folder_executable(const platform::folder_handle& folder,
                              const executable_identity& expected = accepted_executable());

}  // namespace zorit
