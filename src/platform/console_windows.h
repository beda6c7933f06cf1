// For the Windows console unit and its tests: the handler of the console's control events, and
// how long it lets the guard's owner clean up after a close, log-off or shutdown event.
#pragma once

#include <chrono>
#include <cstdint>

namespace zorit::platform {

// The time Windows lets a console program's handler run for a close, log-off or shutdown event
// before it ends the process.
inline constexpr std::chrono::milliseconds console_close_grace{5000};

// What the handler does with the control event `event` (CTRL_C_EVENT, CTRL_CLOSE_EVENT, ...): true
// when it handled it. Ctrl+C and Ctrl+Break mark a request to stop, and the second goes on to the
// system (false), which ends the process. A close, log-off or shutdown event marks the request
// and then waits until no interrupt guard is left, or console_close_grace has passed on the
// fault seam's clock: the system ends the process as soon as the handler returns.
bool console_control(std::uint32_t event);

}  // namespace zorit::platform
