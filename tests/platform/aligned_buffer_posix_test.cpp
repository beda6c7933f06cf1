#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "platform/aligned_buffer.h"

namespace zorit::platform {
namespace {

// Whether the memory mapping that holds `address` asks the system for large pages ("hg" among
// its VmFlags in /proc/self/smaps), or nothing where no mapping holds it. What the system then
// grants depends on its free memory, so the test looks at the request.
std::optional<bool> large_pages_asked_for(const void* address) {
  // A line "start-end perms ..." opens each mapping; its "VmFlags:" line closes it.
  std::ifstream maps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &start, &end) == 2 &&
        line.find(':') > line.find(' ')) {
      inside = start <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return (line + " ").find(" hg ") != std::string::npos;
    }
  }
  return std::nullopt;
}

// A copy buffer of 4 MiB asks for large pages from its first byte to its last, so that a chunk
// written straight to the device is one piece of memory wherever the system has them free.
TEST(aligned_buffer, a_large_buffer_asks_for_large_pages) {
  const aligned_buffer buffer(std::size_t{4} << 20);
  for (const std::uint8_t* byte : {&buffer.bytes().front(), &buffer.bytes().back()}) {
    const auto asked = large_pages_asked_for(byte);
    if (!asked) {
      GTEST_SKIP() << "this system has no /proc/self/smaps to show the request";
    }
    EXPECT_TRUE(*asked);
  }
}

}  // namespace
}  // namespace zorit::platform
