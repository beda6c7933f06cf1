#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/image_input.h"
#include "platform/tree.h"

namespace zorit::platform {
namespace {

// Errors by which the kernel says it cannot copy between these two files (another file
// system, a file system without the operation, a sandbox that forbids the call); the copy
// then goes through the buffer, which reports any real failure itself.
bool kernel_refuses(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == ENOTSUP || error == EPERM || error == EBADF;
}

}  // namespace

image_input::image_input(const std::filesystem::path& path)
    : native_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

image_input::~image_input() {
  if (native_ >= 0) {
    ::close(static_cast<int>(native_));
  }
}

bool image_input::read(std::span<std::uint8_t> out) {
  if (native_ < 0) {
    return false;
  }
  while (!out.empty()) {
    if (position_ > static_cast<std::uint64_t>(LLONG_MAX)) {
      return false;
    }
    const ssize_t got =
        ::pread(static_cast<int>(native_), out.data(), std::min<std::size_t>(out.size(), SSIZE_MAX),
                static_cast<off_t>(position_));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    position_ += static_cast<std::uint64_t>(got);
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return true;
}

bool new_file::copy_from(image_input& input, std::span<std::uint8_t> buffer) {
  if (native_ < 0 || input.native_ < 0) {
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
        ::copy_file_range(static_cast<int>(input.native_), &from, static_cast<int>(native_),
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
  return input.read(rest) && write(rest);
}

}  // namespace zorit::platform
