// The one default.xex the tool accepts, fixed when the tool is built: its exact size and
// its SHA-256 digest. The checks take the identity as an argument so that tests can name
// the executable they accept; the tool itself always passes accepted_executable().
#pragma once

#include <cstdint>
#include <string_view>

namespace zorit {

struct executable_identity {
  std::string_view digest;  // 64 lower-case hexadecimal characters
  std::uint64_t size = 0;
};

// The build's executable (CMake settings ZORIT_EXECUTABLE_SHA256 and ZORIT_EXECUTABLE_SIZE).
const executable_identity& accepted_executable();

}  // namespace zorit
