#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "support/system.h"

namespace zorit::test {

small_volume::small_volume(const std::filesystem::path& folder, std::uint64_t size_bytes,
                           std::uint64_t max_inodes)
    : folder_(folder) {
  if (::geteuid() != 0) {
    unavailable_ = "mounting a volume needs root";
    return;
  }
  std::string options = "size=" + std::to_string(size_bytes);
  if (max_inodes != 0) {
    options += ",nr_inodes=" + std::to_string(max_inodes);
  }
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    unavailable_ = std::string("cannot mount a tmpfs volume: ") + std::strerror(errno);
  }
}

small_volume::~small_volume() {
  if (unavailable_.empty()) {
    ::umount2(folder_.c_str(), MNT_DETACH);
  }
}

bool interrupt_self() {
  // raise() runs the handler before it returns.
  return ::raise(SIGINT) == 0;
}

}  // namespace zorit::test
