#include "verify/expected_executable.h"

namespace zorit {
namespace {

// Both come from the CMake settings ZORIT_EXECUTABLE_SHA256 and ZORIT_EXECUTABLE_SIZE, which
// configure checks; the assertions keep a build that bypasses those checks from compiling.
constexpr std::string_view expected_executable_digest = ZORIT_EXECUTABLE_SHA256;
constexpr std::uint64_t expected_executable_size = ZORIT_EXECUTABLE_SIZE;

constexpr bool is_lower_case_hex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

static_assert(expected_executable_digest.size() == 64 &&
                  is_lower_case_hex(expected_executable_digest),
              "the accepted digest must be 64 lower-case hexadecimal characters");
static_assert(expected_executable_size > 0 && expected_executable_size <= 0xFFFFFFFFULL,
              "the accepted size must fit a disc file's 32-bit size");

constexpr executable_identity accepted{expected_executable_digest, expected_executable_size};

}  // namespace

const executable_identity& accepted_executable() {
  return accepted;
}

}  // namespace zorit
