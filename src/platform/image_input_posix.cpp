#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/errors.h"
#include "platform/folder_tree.h"
#include "platform/image_input.h"

namespace zorit::platform {
namespace {

// Errors by which the kernel says it cannot copy between these two files (another file
// system, a file system without the operation, a sandbox that forbids the call); the copy
// then goes through the buffer, which reports any real failure itself.
bool kernel_refuses(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == ENOTSUP || error == EPERM || error == EBADF;
}

#ifdef __linux__
// The new file's bytes are handed to the disk in windows of this size (see copy_from and
// new_file::close).
constexpr off_t write_back_window = off_t{8} << 20;
#endif

}  // namespace

image_file::image_file(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  // Opening a FIFO for reading waits for a writer unless the open is non-blocking, and a
  // terminal would become the controlling one; the type is checked before anything else.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = last_error();
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = last_error();
    ::close(fd);
    return;
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    error = std::make_error_code(std::errc::not_supported);
    return;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = last_error();
    ::close(fd);
    return;
  }
  native_ = fd;
  size_ = static_cast<std::uint64_t>(info.st_size);
}

void image_file::close() noexcept {
  if (native_ >= 0) {
    ::close(static_cast<int>(std::exchange(native_, -1)));
  }
  size_ = 0;
}

bool image_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (native_ < 0) {
    return false;
  }
  while (!out.empty()) {
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) {
      return false;
    }
    const ssize_t got =
        ::pread(static_cast<int>(native_), out.data(), std::min<std::size_t>(out.size(), SSIZE_MAX),
                static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    offset += static_cast<std::uint64_t>(got);
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return true;
}

bool image_input::read(std::span<std::uint8_t> out) {
  if (!file_->read_at(position_, out)) {
    return false;
  }
  position_ += out.size();
  return true;
}

bool new_file::copy_from(image_input& input, std::span<std::uint8_t> buffer) {
  if (native_ < 0 || input.file_->native_ < 0) {
    return false;
  }
  std::size_t done = 0;
#ifdef __linux__
  // The bytes go from the image's page cache to the file's without a trip through the
  // process, which saves a copy of every byte and most of the system calls.
  while (done < buffer.size() && !input.kernel_copy_refused_) {
    if (input.position_ > static_cast<std::uint64_t>(LLONG_MAX)) {
      return false;
    }
    auto from = static_cast<loff_t>(input.position_);
    const ssize_t copied =
        ::copy_file_range(static_cast<int>(input.file_->native_), &from, static_cast<int>(native_),
                          nullptr, buffer.size() - done, 0);
    if (copied > 0) {
      input.position_ += static_cast<std::uint64_t>(copied);
      done += static_cast<std::size_t>(copied);
    } else if (copied == 0) {
      return false;  // the image ends before the chunk
    } else if (errno != EINTR) {
      if (!kernel_refuses(errno)) {
        return false;
      }
      input.kernel_copy_refused_ = true;
    }
  }
#endif
  const std::span<std::uint8_t> rest = buffer.subspan(0, buffer.size() - done);
  if (!input.read(rest) || !write(rest)) {
    return false;
  }
#ifdef __linux__
  // Starts writing out each full window of the new file as soon as it is copied, so that the
  // disk writes overlap the copy instead of all waiting for the next sync: the system itself
  // starts them only once a tenth of memory is dirty, which a whole disc may never reach. Only
  // a hint; the copy's own failures were reported above, and close() starts the file's tail.
  const off_t end = ::lseek(static_cast<int>(native_), 0, SEEK_CUR);
  const off_t window_end = end / write_back_window * write_back_window;
  if (window_end > 0 && end - static_cast<off_t>(buffer.size()) < window_end) {
    ::sync_file_range(static_cast<int>(native_), window_end - write_back_window, write_back_window,
                      SYNC_FILE_RANGE_WRITE);
  }
#endif
  return true;
}

}  // namespace zorit::platform
