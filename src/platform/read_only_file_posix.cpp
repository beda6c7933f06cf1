#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <utility>

#include "platform/errors.h"
#include "platform/read_only_file.h"

namespace zorit::platform {

read_only_file::read_only_file(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  // Opening a FIFO for reading waits for a writer unless the open is non-blocking, and a
  // terminal would become the controlling one; the type is checked before anything else.
  native_handle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) {
    error = last_error();
    return;
  }
  const int fd = static_cast<int>(file.get());
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = last_error();
    return;
  }
  if (S_ISDIR(info.st_mode)) {
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    error = std::make_error_code(std::errc::not_supported);
    return;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = last_error();
    return;
  }
  handle_ = std::move(file);
  size_ = static_cast<std::uint64_t>(info.st_size);
}

void read_only_file::will_read(std::uint64_t offset, std::uint64_t length) const noexcept {
  if (handle_ && offset <= static_cast<std::uint64_t>(LLONG_MAX) &&
      length <= static_cast<std::uint64_t>(LLONG_MAX) - offset) {
    ::posix_fadvise(static_cast<int>(handle_.get()), static_cast<off_t>(offset),
                    static_cast<off_t>(length), POSIX_FADV_WILLNEED);
  }
}

}  // namespace zorit::platform
