// How long the tool waits for another program (a virus scanner, the search indexer, a sync
// client) to let go of a file it holds open: one policy for the import's final rename and for
// every removal. It tries again after pauses that grow from 10 ms to 1 s, for 60 s in all, then
// gives up; the time and the pauses go through the fault seam (fault_seam.h).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <system_error>

namespace zorit::platform {

// The longest time one operation waits for others to let go. Scanners hold a new file for
// seconds, now and then for most of a minute.
inline constexpr std::chrono::milliseconds hold_patience_limit{60000};

// The pause before the next try when `waited` has been spent waiting so far: half of it, at least
// 10 ms (a holder that lets go at once costs little) and at most 1 s (one that lets go late is
// noticed soon), never past the limit; nothing once the limit is reached.
std::optional<std::chrono::milliseconds> hold_pause(std::chrono::milliseconds waited) noexcept;

// What an interrupt (Ctrl+C, see console.h) requested while an interrupt guard is in place does
// to the wait: the import's final rename gives up, so that the player can cancel an import that
// waits; a removal waits on, since it may be the clean-up after that very interrupt.
enum class on_interrupt { give_up, wait_on };

// The waiting budget of one operation.
class hold_patience {
 public:
  // `waiting` is called once, right before the first pause, so that the player can be told.
  explicit hold_patience(std::function<void()> waiting = {},
                         on_interrupt interrupt = on_interrupt::wait_on);

  // Pauses before the next try and says whether there is one: false, at once, when the limit has
  // been spent or the wait was interrupted.
  bool wait();
  // Whether the wait ended because of an interrupt.
  bool interrupted() const noexcept { return interrupted_; }

 private:
  bool interrupt_ends_it() noexcept;

  std::function<void()> waiting_;
  on_interrupt interrupt_;
  std::chrono::milliseconds waited_{0};
  bool interrupted_ = false;
};

// The one loop of the policy: runs `attempt` until it answers anything that `held` does not take
// for another program's hold, pausing between tries under `patience`. Returns the last answer
// (none on success), or errc::held_by_another_program once the policy's time is spent, or
// std::errc::operation_canceled when an interrupt ended the wait.
std::error_code while_held(hold_patience& patience, const std::function<std::error_code()>& attempt,
                           const std::function<bool(const std::error_code&)>& held);

}  // namespace zorit::platform
