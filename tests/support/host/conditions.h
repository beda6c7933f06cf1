// Test support: conditions a test puts the host in for one scope (a small volume, a folder
// mounted again elsewhere, a FIFO held open, a lower limit of open descriptors). Each tells,
// through unavailable(), why it could not be set up here, so that the test can skip with that.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace zorit::test {

// A small memory-backed volume mounted on the existing empty `folder` (at most `max_inodes`
// entries when not 0), unmounted when destroyed. Needs root on Linux (the tests run as root,
// and wine's host commands with them).
class small_volume {
 public:
  small_volume(const std::filesystem::path& folder, std::uint64_t size_bytes,
               std::uint64_t max_inodes = 0);
  ~small_volume();
  small_volume(const small_volume&) = delete;
  small_volume& operator=(const small_volume&) = delete;

  // Empty when the volume is mounted; otherwise why not.
  const std::string& unavailable() const { return unavailable_; }

  // An empty folder on the volume with no mount point on its path. On POSIX that is `folder`:
  // a mount point is an ordinary folder there. Windows shows a volume mounted on a folder as a
  // reparse point, which the import refuses on its path, so under wine the volume is also given
  // a drive letter, and this is that drive's root (a folder inside the volume).
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path root_;
  std::string drive_link_;  // under wine: the host path of the drive letter's link
  std::string unavailable_;
  // Under wine: held while the volume exists (see conditions_windows); unused elsewhere.
  [[maybe_unused]] void* exclusive_ = nullptr;
};

// A volume that takes no direct write from this build on the existing empty `folder`: on Linux
// a memory-backed ramfs (which refuses O_DIRECT) mounted there as root, unmounted when
// destroyed; on Windows the folder as it is, since the Windows build writes every file through
// the cache on every volume.
class volume_without_direct_writes {
 public:
  explicit volume_without_direct_writes(const std::filesystem::path& folder);
  ~volume_without_direct_writes();
  volume_without_direct_writes(const volume_without_direct_writes&) = delete;
  volume_without_direct_writes& operator=(const volume_without_direct_writes&) = delete;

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

// What `work` returned in a copy of this process whose limit of open descriptors was lowered to
// `limit` from the start (fork on POSIX), so that nothing a sanitizer or a later test does in this
// process runs short of descriptors. `result` holds, when the copy did not return normally, how it
// ended instead ("ended by signal 6"); `unavailable` says why no such copy can be made here
// (Windows has no such limit to lower).
struct limited_run {
  std::string result;
  std::string unavailable;
};
limited_run run_under_descriptor_limit(std::uint64_t limit,
                                       const std::function<std::string()>& work);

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

}  // namespace zorit::test
