#include "verify/expected_executable.h"

namespace zorit {
namespace {

constexpr std::string_view expected_executable_digest = ZORIT_EXECUTABLE_SHA256;
constexpr std::uint64_t expected_executable_size = ZORIT_EXECUTABLE_SIZE;

static_assert(expected_executable_digest.size() == 64);
static_assert(expected_executable_size > 0);

constexpr executable_identity accepted{expected_executable_digest, expected_executable_size};

}  // namespace

const executable_identity& accepted_executable() {
  return accepted;
}

}  // namespace zorit
