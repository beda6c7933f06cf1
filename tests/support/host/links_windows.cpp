#include <windows.h>

#include "support/host/host_command.h"
#include "support/host/links.h"
#include "support/host/probe.h"
#include "support/host/wine_host.h"

namespace zorit::test {

bool make_symbolic_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  const bool relative = !target.has_root_name() && !target.has_root_directory();
  if (under_wine()) {
    const std::string stored = relative ? target.generic_string() : unix_path(target);
    return host_command("ln -s -- " + shell_quoted(stored) + " " + host_path(link)).exit_code == 0;
  }
  const std::filesystem::path resolved = relative ? link.parent_path() / target : target;
  std::error_code error;
  DWORD flags = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (developer mode)
  if (std::filesystem::is_directory(resolved, error)) {
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  const std::wstring stored = std::filesystem::path(target).make_preferred().native();
  return CreateSymbolicLinkW(link.c_str(), stored.c_str(), flags) != 0;
}

bool shows_as_link(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string link_target(const std::filesystem::path& path) {
  if (under_wine()) {
    const process_result read = host_command("readlink -- " + host_path(path));
    if (read.exit_code != 0 || read.out.empty()) {
      return {};
    }
    return read.out.substr(0, read.out.size() - 1);
  }
  std::error_code error;
  return std::filesystem::read_symlink(path, error).generic_string();
}

}  // namespace zorit::test
