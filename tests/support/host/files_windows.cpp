#include <windows.h>

#include <exception>
#include <string>
#include <vector>

#include "support/host/files.h"
#include "support/host/host_command.h"
#include "support/host/probe.h"

namespace zorit::test {

void remove_tree(const std::filesystem::path& path) {
  // Under wine std::filesystem takes a link to a folder for the folder and empties its target,
  // and never ends on a folder that holds a link to nothing (wine lists no such link, yet the
  // folder cannot be removed). The host removes links as links and leaves other volumes alone.
  if (under_wine()) {
    try {
      host_command("rm -rf --one-file-system -- " + host_path(path));
    } catch (const std::exception&) {
      // Quiet, as promised: what stays is in the temporary folder.
    }
    return;
  }
  // std::filesystem takes a link to a folder for the folder here too; Windows removes a reparse
  // point (link, junction, mounted volume) as itself with RemoveDirectoryW or DeleteFileW.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(path.c_str());
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((path / L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
          names.push_back(name);
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    for (const std::wstring& name : names) {
      remove_tree(path / name);
    }
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace zorit::test
