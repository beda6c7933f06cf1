#include <fstream>
#include <system_error>

#include "support/host/probe.h"

namespace zorit::test {

bool names_tell_case_apart(const std::filesystem::path& folder) {
  const auto lower = folder / "case-probe";
  std::ofstream(lower).put('x');
  std::error_code error;
  const bool apart = !std::filesystem::exists(folder / "CASE-PROBE", error) && !error;
  std::filesystem::remove(lower, error);
  return apart;
}

}  // namespace zorit::test
