/*
 * Learns what a folder's file system allows by making a probe entry there, looking at the result
 * and removing the entry.
 */
#include <fstream>
#include <system_error>

#include "support/system_probe.h"

namespace zorit::test {

bool can_create_symlinks(const std::filesystem::path& folder) {
  const auto link = folder / "symlink-probe";
  std::error_code error;
  std::filesystem::create_symlink("symlink-probe-target", link, error);
  if (error) {
    return false;
  }
  std::filesystem::remove(link, error);
  return true;
}

bool names_tell_case_apart(const std::filesystem::path& folder) {
  const auto lower = folder / "case-probe";
  std::ofstream(lower).put('x');
  std::error_code error;
  // Where case is ignored, the upper-case name finds the lower-case file just written, so the
  // answer is false; a failed lookup gives false too.
  const bool apart = !std::filesystem::exists(folder / "CASE-PROBE", error) && !error;
  std::filesystem::remove(lower, error);
  return apart;
}

}  // namespace zorit::test
