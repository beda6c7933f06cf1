#include "support/host/conditions.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace zorit::test {

small_volume::small_volume(const std::filesystem::path& folder, std::uint64_t size_bytes,
                           std::uint64_t max_inodes)
    : folder_(folder), root_(folder) {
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

volume_without_direct_writes::volume_without_direct_writes(const std::filesystem::path& folder)
    : folder_(folder) {
  if (::geteuid() != 0) {
    unavailable_ = "mounting a volume needs root";
  } else if (::mount("ramfs", folder.c_str(), "ramfs", 0, nullptr) != 0) {
    unavailable_ = std::string("cannot mount a ramfs volume: ") + std::strerror(errno);
  }
}

volume_without_direct_writes::~volume_without_direct_writes() {
  if (unavailable_.empty()) {
    ::umount2(folder_.c_str(), MNT_DETACH);
  }
}

bind_mount::bind_mount(const std::filesystem::path& source, const std::filesystem::path& target)
    : target_(target) {
  if (::geteuid() != 0) {
    unavailable_ = "mounting a folder needs root";
    return;
  }
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    unavailable_ = std::string("cannot bind-mount a folder: ") + std::strerror(errno);
  }
}

bind_mount::~bind_mount() {
  if (unavailable_.empty()) {
    ::umount2(target_.c_str(), MNT_DETACH);
  }
}

held_fifo::held_fifo(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) {
    unavailable_ = std::string("cannot make a FIFO: ") + std::strerror(errno);
    return;
  }
  // Linux opens a FIFO for reading and writing at once, without a partner.
  fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    unavailable_ = std::string("cannot hold a FIFO open: ") + std::strerror(errno);
  }
}

held_fifo::~held_fifo() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

limited_run run_under_descriptor_limit(std::uint64_t limit,
                                       const std::function<std::string()>& work) {
  limited_run run;
  int ends[2];
  if (::pipe(ends) != 0) {
    run.unavailable = std::string("pipe: ") + std::strerror(errno);
    return run;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    run.unavailable = std::string("fork: ") + std::strerror(errno);
    ::close(ends[0]);
    ::close(ends[1]);
    return run;
  }
  if (child == 0) {
    ::close(ends[0]);
    struct rlimit lowered {};
    ::getrlimit(RLIMIT_NOFILE, &lowered);
    lowered.rlim_cur = static_cast<rlim_t>(limit);
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
      ::_exit(2);
    }
    std::string result;
    try {
      result = work();
    } catch (const std::exception& failure) {
      result = std::string("raised: ") + failure.what();
    }
    for (std::size_t done = 0; done < result.size();) {
      const ssize_t n = ::write(ends[1], result.data() + done, result.size() - done);
      if (n <= 0) {
        ::_exit(3);
      }
      done += static_cast<std::size_t>(n);
    }
    // Ends at once: what this process had to do at its exit belongs to the process copied.
    ::_exit(0);
  }
  ::close(ends[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) {
      run.result.append(buffer, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    run.result = "ended by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) == 2) {
    run.unavailable = "cannot lower the descriptor limit";
  } else if (WEXITSTATUS(status) != 0) {
    run.result = "ended with exit code " + std::to_string(WEXITSTATUS(status));
  }
  return run;
}

descriptor_limit::descriptor_limit(std::uint64_t limit) {
  struct rlimit current {};
  if (::getrlimit(RLIMIT_NOFILE, &current) != 0) {
    unavailable_ = std::string("cannot read the descriptor limit: ") + std::strerror(errno);
    return;
  }
  previous_ = current.rlim_cur;
  current.rlim_cur = static_cast<rlim_t>(limit);
  if (::setrlimit(RLIMIT_NOFILE, &current) != 0) {
    unavailable_ = std::string("cannot lower the descriptor limit: ") + std::strerror(errno);
  }
}

descriptor_limit::~descriptor_limit() {
  if (unavailable_.empty()) {
    struct rlimit current {};
    ::getrlimit(RLIMIT_NOFILE, &current);
    current.rlim_cur = static_cast<rlim_t>(previous_);
    ::setrlimit(RLIMIT_NOFILE, &current);
  }
}

}  // namespace zorit::test
