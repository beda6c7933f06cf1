#include <windows.h>

#include "platform/keep_awake.h"

namespace zorit::platform {

// ES_SYSTEM_REQUIRED alone: the display may go dark, as the player allowed; the system keeps
// running. ES_CONTINUOUS makes the request last until it is replaced.
keep_awake::keep_awake() noexcept
    : previous_(::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED)) {}

// A previous state without ES_CONTINUOUS held no lasting request (or the request failed, and
// the answer was 0): ES_CONTINUOUS alone clears the one made here.
keep_awake::~keep_awake() {
  ::SetThreadExecutionState((previous_ & ES_CONTINUOUS) != 0 ? previous_ : ES_CONTINUOUS);
}

}  // namespace zorit::platform
