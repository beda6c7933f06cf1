// For the Windows units of the platform layer only: the form in which every Win32 call
// receives a path. The extended-length form has no length limit and takes every name
// literally, so "con.iso" is that file and a name ending in a dot keeps its dot.
#pragma once

#include <filesystem>
#include <string>

namespace zorit::platform {

// `path` made absolute (absolute_path) and put in the extended-length form: "\\?\C:\..." or
// "\\?\UNC\server\share\...". Paths already in the "\\?\", "\\.\" or "\??\" namespaces, and the
// empty path, pass unchanged, so that the system judges them itself; so does a path that
// absolute_path cannot form, whose failure the call that receives it then reports.
std::wstring system_path(const std::filesystem::path& path);

// `folder` (a system path) joined with one `name`, taken literally.
std::wstring child_path(const std::wstring& folder, const std::filesystem::path& name);

}  // namespace zorit::platform
