// System facilities that only some test environments offer: mounting a small volume or a
// folder again elsewhere (root on Linux), named pipes (FIFOs), a lower limit of open
// descriptors, and delivering an interrupt to this process at a chosen moment. Each says when it
// is not available, so that a test can skip with the reason.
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

// The folder `source` mounted again on the existing folder `target` (a bind mount: the same
// volume, reached through another mount), unmounted when destroyed.
class bind_mount {
 public:
  bind_mount(const std::filesystem::path& source, const std::filesystem::path& target);
  ~bind_mount();
  bind_mount(const bind_mount&) = delete;
  bind_mount& operator=(const bind_mount&) = delete;

  // Empty when the folder is mounted; otherwise why not.
  const std::string& unavailable() const { return unavailable_; }

 private:
  std::filesystem::path target_;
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

// Lowers this process's limit of open descriptors to `limit` until destroyed.
class descriptor_limit {
 public:
  explicit descriptor_limit(std::uint64_t limit);
  ~descriptor_limit();
  descriptor_limit(const descriptor_limit&) = delete;
  descriptor_limit& operator=(const descriptor_limit&) = delete;

  // Empty when the limit is in force; otherwise why not.
  const std::string& unavailable() const { return unavailable_; }

 private:
  std::uint64_t previous_ = 0;
  std::string unavailable_;
};

// Gives `path` to another user, as if someone else had made it. False where that is not
// possible (not root, or no POSIX owners).
bool give_to_another_user(const std::filesystem::path& path);

// Sends this process an interrupt (as Ctrl+C would) and returns once its handler has run.
// False when the system cannot do that synchronously.
bool interrupt_self();

}  // namespace zorit::test
