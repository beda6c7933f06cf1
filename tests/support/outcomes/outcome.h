// How a call ended, as a test compares it: the message of the exception it raised, or the
// given text when it returned.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace zorit::test {

inline std::string outcome_of(const std::function<void()>& action, std::string success) {
  try {
    action();
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return success;
}

}  // namespace zorit::test
