// Test support: symbolic links made, recognised and read the same way on every system the tests
// run on, wine included (where the Linux host makes them). Nothing here follows a link.
#pragma once

#include <filesystem>
#include <string>

namespace zorit::test {

// Makes `link` a symbolic link to `target`, stored as given (a relative target is relative to
// the link's folder; under wine an absolute one is stored as its Unix path). Wine's
// CreateSymbolicLinkW makes nothing, so there the host makes the link. False when it cannot be
// made. Whether the system then shows it as a link is shows_as_link's question: wine shows a
// link to a folder as a reparse point, but a link to a file as that file and a link to nothing
// as nothing at all.
bool make_symbolic_link(const std::filesystem::path& target, const std::filesystem::path& link);

// Makes `link` a symbolic link to `target` (usually a folder) that the system shows as a link:
// a reparse point on Windows. False, and no link left, when the system or the user may not make
// one, or when the system would not show it as a link (wine: a link to a file or to nothing);
// then the test, or the case, that needs it skips.
bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link);

// True when the system reports `path` itself as a link (on Windows: a reparse point), without
// following it.
bool shows_as_link(const std::filesystem::path& path);

// The stored target of the link at `path` (generic form); empty when it cannot be read.
std::string link_target(const std::filesystem::path& path);

}  // namespace zorit::test
