// For the Windows units of the platform layer only: what a reparse point is to the tool, judged
// by its tag. A name surrogate (symbolic link, junction, mount point) is a link; a cloud-files
// placeholder (a synced folder) is refused as a destination; any other tag (deduplication,
// compression, projected or layered file systems) is a plain entry. The tag is read without
// following the reparse point, and a test can make a chosen path report a chosen tag.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace zorit::platform {

enum class reparse_class { plain, link, cloud };

// The class of an entry with these attributes and, when FILE_ATTRIBUTE_REPARSE_POINT is among
// them, this reparse tag. A reparse point whose tag is unknown (0) counts as a link, so that a
// check that cannot tell fails closed.
reparse_class classify_reparse_point(std::uint32_t attributes, std::uint32_t tag) noexcept;

// The class of the entry at the system path `path`, itself and not what it leads to. Sets
// `error` with the system's code when the entry cannot be examined.
reparse_class reparse_class_at(const std::wstring& path, std::error_code& error);

// The class of the entry open as `handle` (opened with FILE_FLAG_OPEN_REPARSE_POINT) at the
// system path `path`. Sets `error` when the handle cannot be queried.
reparse_class reparse_class_of(std::intptr_t handle, const std::wstring& path,
                               std::error_code& error);

// Test seam: when set, asked with the system path of every entry classified above; a tag it
// returns is taken as that entry's, as if it were a reparse point carrying it. Real reparse
// points other than links cannot be made everywhere (wine cannot make any), so a test shows
// the checks' answer to each tag through this.
void set_reparse_tag_hook(std::function<std::optional<std::uint32_t>(const std::wstring&)> hook);

}  // namespace zorit::platform
