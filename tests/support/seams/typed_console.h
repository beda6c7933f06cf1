// Test support: a fault seam (platform/fault_seam.h) that plays the player at the console. Each
// time the tool asks for a line (platform::read_console_line), the next answer of its script
// answers, acting first as the player's keys would (Ctrl+C marks an interrupt, as the console's
// handler does); past the end of the script no line comes. It counts the questions.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/fault_seam.h"

namespace zorit::test {

class typed_console : public platform::fault_seam {
 public:
  // A line, or nothing when none came.
  using answer = std::function<std::optional<std::filesystem::path>()>;

  // The line `text`, typed and ended with Enter.
  static answer line(std::filesystem::path text) {
    return [text = std::move(text)] { return std::optional<std::filesystem::path>(text); };
  }
  // Enter on an empty line.
  static answer enter() { return line({}); }
  // Ctrl+C at the question: the read ends without a line.
  static answer ctrl_c() {
    return [] {
      platform::mark_interrupt_request();
      return std::optional<std::filesystem::path>();
    };
  }

  // Installs itself while it exists.
  explicit typed_console(std::vector<answer> script)
      : script_(std::move(script)), in_place_(*this) {}

  std::optional<std::optional<std::filesystem::path>> console_line() override {
    const std::size_t index = asked++;
    return std::optional<std::optional<std::filesystem::path>>(
        std::in_place, index < script_.size() ? script_[index]() : std::nullopt);
  }

  // How many times the tool asked.
  std::size_t asked = 0;

 private:
  std::vector<answer> script_;
  platform::seam_in_place in_place_;
};

}  // namespace zorit::test
