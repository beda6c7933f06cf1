// A failure that the tool prints as one fixed sentence (from a layer's messages.h) and that keeps
// the code of its cause, so that failures printed alike stay apart inside the tool: a file that
// ends early (platform::errc::end_of_file) is not a read the system failed (its own code).
#pragma once

#include <stdexcept>
#include <system_error>

namespace zorit {

class sentence_error : public std::runtime_error {
 public:
  sentence_error(const char* sentence, std::error_code cause)
      : std::runtime_error(sentence), code_(cause) {}

  // Why: the system's code, or one of the platform layer's own conditions.
  const std::error_code& code() const noexcept { return code_; }

 private:
  std::error_code code_;
};

}  // namespace zorit
