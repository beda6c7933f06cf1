// What the fuzz targets' oracles share: how a broken oracle ends the run, and the check that a
// failure is a plain runtime error carrying one of the tool's own messages.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace zorit::fuzz {

// Prints "<oracle> oracle broken: <what>" and aborts, which libFuzzer reports as a crash.
[[noreturn]] inline void oracle_broken(const char* oracle, const std::string& what) {
  std::fprintf(stderr, "%s oracle broken: %s\n", oracle, what.c_str());
  std::fflush(stderr);
  std::abort();
}

// The message of `failure`, which must be a plain runtime error with one of `allowed`;
// anything else breaks `oracle`.
inline std::string message_of(const char* oracle, const std::exception& failure,
                              const std::set<std::string>& allowed) {
  if (typeid(failure) != typeid(std::runtime_error)) {
    oracle_broken(oracle, std::string("failure of an unexpected kind: ") + typeid(failure).name() +
                              ": " + failure.what());
  }
  if (allowed.count(failure.what()) == 0) {
    oracle_broken(oracle, std::string("unexpected message: ") + failure.what());
  }
  return failure.what();
}

}  // namespace zorit::fuzz
