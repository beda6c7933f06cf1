// For the Windows units of the platform layer only: what a reparse point is to the tool, judged
// by its tag. A name surrogate (symbolic link, junction, mount point) is a link; a folder that a
// sync client keeps in the cloud (a cloud-files placeholder, OneDrive's own tag, a Windows 8.1
// placeholder, an Azure File Sync tiered entry) is refused as a destination; any other tag
// (deduplication, compression, projected or layered file systems) is a plain entry. The tag is
// read without following the reparse point, with cloud-files placeholders exposed to the calling
// thread for as long as the entry is examined, and the fault seam may stand in for it.
#pragma once

#include <cstdint>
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

}  // namespace zorit::platform
