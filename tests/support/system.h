// System facilities that only some test environments offer: mounting a small volume (root on
// Linux), named pipes (FIFOs) and delivering an interrupt to this process at a chosen moment.
// Each says when it is not available, so that a test can skip with the reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zorit::test {

// A small memory-backed volume mounted on an existing empty folder, unmounted when destroyed.
class small_volume {
 public:
  small_volume(const std::filesystem::path& folder, std::uint64_t size_bytes,
               std::uint64_t max_inodes = 0);
  ~small_volume();
  small_volume(const small_volume&) = delete;
  small_volume& operator=(const small_volume&) = delete;

  // Empty when the volume is mounted; otherwise why not.
  const std::string& unavailable() const { return unavailable_; }

 private:
  std::filesystem::path folder_;
  std::string unavailable_;
};

// A named pipe (FIFO) made at `path` and held open for reading and writing by the test itself
// until destroyed, so that whoever opens it never waits for a partner: code that wrongly opened
// it for reading goes on at once and fails visibly instead of hanging the tests.
class held_fifo {
 public:
  explicit held_fifo(const std::filesystem::path& path);
  ~held_fifo();
  held_fifo(const held_fifo&) = delete;
  held_fifo& operator=(const held_fifo&) = delete;

  // Empty when the FIFO is there; otherwise why not.
  const std::string& unavailable() const { return unavailable_; }

 private:
  int fd_ = -1;
  std::string unavailable_;
};

// Gives `path` to another user, as if someone else had made it. False where that is not
// possible (not root, or no POSIX owners).
bool give_to_another_user(const std::filesystem::path& path);

// Sends this process an interrupt (as Ctrl+C would) and returns once its handler has run.
// False when the system cannot do that synchronously.
bool interrupt_self();

}  // namespace zorit::test
