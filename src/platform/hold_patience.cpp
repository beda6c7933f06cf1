#include "platform/hold_patience.h"

#include <algorithm>
#include <utility>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/fault_seam.h"

namespace zorit::platform {
namespace {

constexpr std::chrono::milliseconds first_pause{10};
constexpr std::chrono::milliseconds longest_pause{1000};

}  // namespace

std::optional<std::chrono::milliseconds> hold_pause(std::chrono::milliseconds waited) noexcept {
  if (waited >= hold_patience_limit) {
    return std::nullopt;
  }
  return std::min(std::clamp(waited / 2, first_pause, longest_pause), hold_patience_limit - waited);
}

hold_patience::hold_patience(std::function<void()> waiting, on_interrupt interrupt)
    : waiting_(std::move(waiting)), interrupt_(interrupt) {}

bool hold_patience::interrupt_ends_it() noexcept {
  interrupted_ = interrupt_ == on_interrupt::give_up && interrupt_guard::installed() &&
                 interrupt_guard::requested();
  return interrupted_;
}

bool hold_patience::wait() {
  const std::optional<std::chrono::milliseconds> pause = hold_pause(waited_);
  if (!pause || interrupt_ends_it()) {
    return false;
  }
  if (waited_.count() == 0 && waiting_) {
    waiting_();
  }
  fault_seam& clock = seam();
  const fault_seam::clock::time_point before = clock.now();
  clock.pause(*pause);
  // What the clock says was waited, and never less than the pause asked for, so that a clock
  // that stands still cannot keep the policy waiting for ever.
  const auto measured = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - before);
  waited_ += std::max(measured, *pause);
  return !interrupt_ends_it();
}

std::error_code while_held(hold_patience& patience, const std::function<std::error_code()>& attempt,
                           const std::function<bool(const std::error_code&)>& held) {
  for (;;) {
    const std::error_code answer = attempt();
    if (!answer || !held(answer)) {
      return answer;
    }
    if (!patience.wait()) {
      return patience.interrupted() ? std::make_error_code(std::errc::operation_canceled)
                                    : make_error_code(errc::held_by_another_program);
    }
  }
}

}  // namespace zorit::platform
