// Test support: a fault seam (platform/fault_seam.h) that plays a script. Its clock moves only
// when the tool pauses, by the pause asked for, so that a test lets minutes of holding pass at
// once and no outcome depends on how fast the machine is; it answers each scripted call with the
// scripted error until the scripted time has passed on that clock since the call was first
// asked; and it records every call it is asked, in order.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fault_seam.h"

namespace zorit::test {

class scripted_seam : public platform::fault_seam {
 public:
  // `call` answers `code` for `hold` of the seam's time from its first asking (for ever when
  // `hold` is nothing); then the system answers.
  struct held_call {
    platform::seam_call call;
    std::error_code code;
    std::optional<clock::duration> hold;
  };

  // Installs itself while it exists. Each pause takes `real_pause` of real time too, for tests
  // in which another process must be given time to act between two tries.
  explicit scripted_seam(std::vector<held_call> script = {},
                         clock::duration real_pause = clock::duration::zero())
      : script_(script.begin(), script.end()), real_pause_(real_pause), in_place_(*this) {}

  std::error_code answer(platform::seam_call call, const std::filesystem::path& path) override {
    asked.emplace_back(call, path);
    for (scripted& line : script_) {
      if (line.call != call) {
        continue;
      }
      if (!line.first_asked) {
        line.first_asked = now_.load();
      }
      if (!line.hold || now_.load() - *line.first_asked < *line.hold) {
        return line.code;
      }
    }
    return {};
  }

  clock::time_point now() override { return now_.load(); }

  // Also for a test that lets time pass while the tool waits on another thread.
  void pause(clock::duration duration) override {
    ++pauses;
    now_.store(now_.load() + duration);
    if (real_pause_ > clock::duration::zero()) {
      std::this_thread::sleep_for(real_pause_);
    }
  }

  // How much of the seam's time has passed since it was made.
  clock::duration elapsed() const { return now_.load() - clock::time_point{}; }

  // Every call asked, with the path it was asked for, in order.
  std::vector<std::pair<platform::seam_call, std::filesystem::path>> asked;
  std::atomic<int> pauses = 0;

 private:
  struct scripted : held_call {
    explicit scripted(const held_call& line) : held_call(line) {}
    std::optional<clock::time_point> first_asked;
  };

  std::vector<scripted> script_;
  clock::duration real_pause_;
  std::atomic<clock::time_point> now_{};
  platform::seam_in_place in_place_;
};

}  // namespace zorit::test
