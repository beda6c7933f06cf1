/*
 * Carries out the tests' host operations on POSIX through the shell, std::filesystem and direct
 * system calls. The link functions turn errors into false or an empty string instead of raising
 * them. A refused mount leaves its reason in unavailable_, and the destructor reads that same
 * string to decide whether there is anything to unmount.
 */
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "support/system.h"

namespace zorit::test {

bool host_commands_available() {
  return true;
}

// The script is one argument after -c, so the shell does all splitting and expansion; host_path
// gives a path in absolute, quoted form.
process_result host_command(const std::string& script) {
  return run_process("/bin/sh", {"-c", script});
}

std::string host_path(const std::filesystem::path& path) {
  return shell_quoted(std::filesystem::absolute(path).string());
}

bool make_symbolic_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
}

bool shows_as_link(const std::filesystem::path& path) {
  std::error_code error;
  // The status is that of the entry itself, so a link to nothing still counts, and a missing path
  // gives false.
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

std::string link_target(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::read_symlink(path, error).generic_string();
}

bool opened_links_show_as_links() {
  // O_NOFOLLOW refuses a link outright, which is how the tree sees one.
  return true;
}

void remove_tree(const std::filesystem::path& path) {
  std::error_code ignored;
  // Tests may leave read-only folders behind; remove_all removes links as links.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path, ignored);
}

small_volume::small_volume(const std::filesystem::path& folder, std::uint64_t size_bytes,
                           std::uint64_t max_inodes)
    : folder_(folder), root_(folder) {
  if (::geteuid() != 0) {
    unavailable_ = "mounting a volume needs root";
    return;
  }
  std::string options = "size=" + std::to_string(size_bytes);
  // Zero leaves the option out, so tmpfs keeps its own default; 65536 bytes with 10 inodes gives
  // "size=65536,nr_inodes=10".
  if (max_inodes != 0) {
    options += ",nr_inodes=" + std::to_string(max_inodes);
  }
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    unavailable_ = std::string("cannot mount a tmpfs volume: ") + std::strerror(errno);
  }
}

small_volume::~small_volume() {
  // MNT_DETACH lets the unmount go through even while something in the volume is still open.
  if (unavailable_.empty()) {
    ::umount2(folder_.c_str(), MNT_DETACH);
  }
}

bool interrupt_self() {
  // raise() runs the handler before it returns.
  return ::raise(SIGINT) == 0;
}

}  // namespace zorit::test
