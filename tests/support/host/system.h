// System facilities that only some test environments offer: commands for the Unix system that
// runs the tests, symbolic links, a small volume or a folder mounted again elsewhere (root on
// Linux), named pipes (FIFOs), a lower limit of open descriptors, and an interrupt delivered to
// this process at a chosen moment. Under wine the Linux host outside it supplies what wine
// cannot (links, mounts, signals). Each says when it is not available, so that a test can skip
// with the reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/host/process.h"

namespace zorit::test {

// True where host_command can run: on POSIX, and on the Windows build under wine (the Linux
// host). Windows itself has no such host.
bool host_commands_available();

// Runs `script` with /bin/sh on the Unix system that runs the tests (under wine: the Linux host,
// outside wine) with standard input empty, waits for it to end and returns its exit status and
// output. Raises std::runtime_error where there is no such host, when the shell cannot be
// started, or when it has not ended within a minute.
process_result host_command(const std::string& script);

// The host's name for `path` (made absolute against the current folder first), quoted for the
// shell: the path itself on POSIX, the Unix path that wine maps it to under wine. The path need
// not exist.
std::string host_path(const std::filesystem::path& path);

// `text` as one word of a shell command, whatever it holds.
std::string shell_quoted(const std::string& text);

// Makes `link` a symbolic link to `target`, stored as given (a relative target is relative to
// the link's folder; under wine an absolute one is stored as its Unix path). Wine's
// CreateSymbolicLinkW makes nothing, so there the host makes the link. False when it cannot be
// made. Whether the system then shows it as a link is shows_as_link's question: wine shows a
// link to a folder as a reparse point, but a link to a file as that file and a link to nothing
// as nothing at all.
bool make_symbolic_link(const std::filesystem::path& target, const std::filesystem::path& link);

// True when the system reports `path` itself as a link (on Windows: a reparse point), without
// following it.
bool shows_as_link(const std::filesystem::path& path);

// The stored target of the link at `path` (generic form); empty when it cannot be read.
std::string link_target(const std::filesystem::path& path);

// True when a link opened as itself (O_NOFOLLOW on POSIX; FILE_FLAG_OPEN_REPARSE_POINT on
// Windows) gives a handle that shows the link. Wine ignores the flag and opens what the link
// leads to, so the tree's handle-based refusal of links cannot be shown there.
bool opened_links_show_as_links();

// Removes `path` and everything below it, links as links, never following one and never
// entering another volume mounted inside (which then stays). Quiet about failures.
void remove_tree(const std::filesystem::path& path);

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
  void* exclusive_ = nullptr;  // under wine: held while the volume exists (see system_windows)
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

// Exchanges the entries at `a` and `b` in one step, as another process could (Linux's
// renameat2 with RENAME_EXCHANGE). False where the system cannot.
bool exchange_entries(const std::filesystem::path& a, const std::filesystem::path& b);

// Sends this process an interrupt (as Ctrl+C would) and returns once its handler has run.
// False when the system cannot do that synchronously. Under wine the host sends SIGINT to this
// process, which wine turns into a console control event even without a console.
bool interrupt_self();

}  // namespace zorit::test
