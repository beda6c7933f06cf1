#include "platform/keep_awake.h"

namespace zorit::platform {

// A desktop's sleep inhibitor is a service of its own (logind, a session bus), not worth a
// dependency; a server does not sleep.
keep_awake::keep_awake() noexcept = default;

keep_awake::~keep_awake() = default;

}  // namespace zorit::platform
