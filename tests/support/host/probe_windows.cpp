#include <windows.h>

#include "support/host/host_command.h"
#include "support/host/links.h"
#include "support/host/probe.h"
#include "support/host/temp_dir.h"

namespace zorit::test {

// Windows files have access lists, not POSIX permission bits, and wine enforces neither.
bool run_with_permission_checks(const std::function<void()>&) {
  return false;
}

// Windows has no sha256sum; under wine the Linux host's serves. Elsewhere the digest of the
// demo executable, computed on Linux and committed, stands in for it.
std::optional<std::string> sha256sum_of(const std::filesystem::path& file) {
  if (!under_wine()) {
    return std::nullopt;
  }
  const process_result sum = host_command("sha256sum -b -- " + host_path(file));
  if (sum.exit_code != 0 || sum.out.size() < 64) {
    return std::nullopt;
  }
  return sum.out.substr(0, 64);
}

bool host_commands_available() {
  return under_wine();
}

bool opened_links_show_as_links() {
  static const bool shows = [] {
    const temp_dir work;
    std::filesystem::create_directory(work / "folder");
    if (!make_symbolic_link(work / "folder", work / "link")) {
      return false;
    }
    const HANDLE opened =
        CreateFileW((work / "link").c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
      return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool link = GetFileInformationByHandle(opened, &info) != 0 &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    CloseHandle(opened);
    return link;
  }();
  return shows;
}

bool on_windows() {
  return true;
}

bool on_linux() {
  return false;
}

bool under_wine() {
  // Wine's ntdll exports its version; Windows' does not.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool narrow_set_is_utf8() {
  return GetACP() == CP_UTF8;
}

std::optional<std::string> known_system_text(system_text) {
  return std::nullopt;
}

}  // namespace zorit::test
