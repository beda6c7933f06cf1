// The one policy for waiting on another program that holds a file: how its pauses grow, where it
// gives up, and a holder that lets go early or late, on the seam's clock (no real waiting).
#include "platform/hold_patience.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/errors.h"
#include "support/seams/scripted_seam.h"

namespace zorit::platform {
namespace {

using std::chrono::milliseconds;

TEST(hold_patience, the_pauses_grow_to_a_second_and_end_at_the_limit) {
  // The first tries follow each other quickly: a holder that lets go at once costs little.
  EXPECT_EQ(hold_pause(milliseconds(0)), milliseconds(10));
  milliseconds waited(0);
  milliseconds previous(0);
  int pauses = 0;
  while (const auto pause = hold_pause(waited)) {
    EXPECT_GT(pause->count(), 0);
    EXPECT_LE(*pause, milliseconds(1000));
    if (waited + *pause < hold_patience_limit) {
      EXPECT_GE(*pause, previous);
    }
    previous = *pause;
    waited += *pause;
    ++pauses;
    ASSERT_LT(pauses, 1000);
  }
  EXPECT_EQ(waited, hold_patience_limit);
  EXPECT_EQ(hold_patience_limit, milliseconds(60000));
  // A late holder is noticed within a second of letting go.
  EXPECT_EQ(hold_pause(milliseconds(30000)), milliseconds(1000));
  EXPECT_FALSE(hold_pause(hold_patience_limit + milliseconds(1)).has_value());
}

// A holder that lets go after `hold` of the seam's time: the operation tries, and while the
// holder still holds, waits under the policy (while_held, the loop every wait goes through).
TEST(hold_patience, a_holder_is_waited_for_up_to_the_limit_and_no_longer) {
  const struct {
    milliseconds hold;
    bool let_go_in_time;
    int waiting_calls;
  } cases[] = {
      {milliseconds(0), true, 0},      {milliseconds(500), true, 1},
      {milliseconds(5000), true, 1},   {milliseconds(59000), true, 1},
      {milliseconds(70000), false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hold.count());
    test::scripted_seam script;
    int waiting_calls = 0;
    hold_patience patience([&] { ++waiting_calls; });
    const std::error_code held = std::make_error_code(std::errc::device_or_resource_busy);
    const std::error_code answer = while_held(
        patience, [&] { return script.elapsed() >= c.hold ? std::error_code{} : held; },
        [&](const std::error_code& code) { return code == held; });
    EXPECT_EQ(answer, c.let_go_in_time ? std::error_code{}
                                       : make_error_code(errc::held_by_another_program));
    EXPECT_EQ(waiting_calls, c.waiting_calls);
    if (c.let_go_in_time) {
      // Noticed within a pause of letting go.
      EXPECT_LT(script.elapsed(), c.hold + milliseconds(1000));
    } else {
      EXPECT_EQ(script.elapsed(), hold_patience_limit);
      // Spent: it answers at once from then on.
      const int pauses = script.pauses;
      EXPECT_FALSE(patience.wait());
      EXPECT_EQ(script.pauses, pauses);
    }
  }
}

// Only the answers taken for a hold are tried again: any other, and success, ends the loop at once.
TEST(hold_patience, only_a_hold_is_tried_again) {
  test::scripted_seam script;
  hold_patience patience;
  const std::error_code other = std::make_error_code(std::errc::permission_denied);
  int tries = 0;
  EXPECT_EQ(while_held(
                patience,
                [&] {
                  ++tries;
                  return other;
                },
                [](const std::error_code&) { return false; }),
            other);
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(script.elapsed(), milliseconds(0));
}

// An interrupt that comes while an operation waits: the import's rename gives up at once, so
// that Ctrl+C cancels an import that waits; a removal, which may be the clean-up after that very
// interrupt, waits on. An interrupt counts only while a guard is in place.
TEST(hold_patience, an_interrupt_ends_the_wait_only_of_an_operation_that_gives_up_on_one) {
  const struct {
    on_interrupt interrupt;
    bool guard;
    bool ends;
  } cases[] = {
      {on_interrupt::give_up, true, true},
      {on_interrupt::wait_on, true, false},
      {on_interrupt::give_up, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.interrupt)) + (c.guard ? " guarded" : ""));
    std::optional<interrupt_guard> guard;
    if (c.guard) {
      guard.emplace();
    }
    test::scripted_seam script;
    // The interrupt comes right before the first pause.
    hold_patience patience([] { mark_interrupt_request(); }, c.interrupt);
    int waits = 0;
    while (patience.wait()) {
      ++waits;
      ASSERT_LT(waits, 1000);
    }
    EXPECT_EQ(patience.interrupted(), c.ends);
    if (c.ends) {
      EXPECT_EQ(waits, 0);
      EXPECT_EQ(script.elapsed(), milliseconds(10));
    } else {
      EXPECT_EQ(script.elapsed(), hold_patience_limit);
    }
  }
}

// A clock that stands still (or a pause cut short) cannot keep the policy waiting for ever: it
// counts at least the pauses it asked for.
TEST(hold_patience, a_clock_that_stands_still_still_ends_the_wait) {
  struct frozen : fault_seam {
    clock::time_point now() override { return {}; }
    void pause(clock::duration) override { ++pauses; }
    int pauses = 0;
  } clock;
  const seam_in_place in_place(clock);
  hold_patience patience;
  while (patience.wait()) {
    ASSERT_LT(clock.pauses, 1000);
  }
  EXPECT_GT(clock.pauses, 1);
}

}  // namespace
}  // namespace zorit::platform
