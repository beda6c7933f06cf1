#include <windows.h>

#include "platform/fault_seam.h"
#include "platform/keep_awake.h"

namespace zorit::platform {

// ES_SYSTEM_REQUIRED alone: the display may go dark, as the player allowed; the system keeps
// running. ES_CONTINUOUS makes the request last until it is replaced. A refusal (the answer 0)
// leaves the import to run as it would without.
keep_awake::keep_awake() noexcept {
  if (!seam().answer(seam_call::keep_awake, {})) {
    previous_ = ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  }
}

// A previous state without ES_CONTINUOUS held no lasting request (or there was no answer):
// ES_CONTINUOUS alone clears the one made here.
keep_awake::~keep_awake() {
  if (!seam().answer(seam_call::let_sleep, {})) {
    ::SetThreadExecutionState((previous_ & ES_CONTINUOUS) != 0 ? previous_ : ES_CONTINUOUS);
  }
}

}  // namespace zorit::platform
