#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/copy_range.h"
#include "platform/errors.h"
#include "platform/fault_seam.h"
#include "platform/native_handle.h"

namespace zorit::platform {
namespace {

#ifdef __linux__
// Errors by which the kernel says it cannot copy between these two files (another file
// system, a file system without the operation, a sandbox that forbids the call); the copy
// then goes through the buffer, which reports any real failure itself.
bool kernel_refuses(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == ENOTSUP || error == EPERM || error == EBADF;
}

// The bytes go from the image's page cache to the file's without a trip through the process,
// which saves a copy of every byte and most of the system calls. Returns how many bytes of
// `length` from `offset` were copied before the kernel refused (see kernel_refuses), which
// sets `kernel_refused`, or sets `error`.
std::size_t copy_in_kernel(const read_only_file& input, std::uint64_t offset, int to,
                           std::size_t length, bool& kernel_refused, std::error_code& error) {
  const std::error_code answer = seam().answer(seam_call::copy_in_kernel, {});
  if (answer) {
    if (answer.category() == std::generic_category() && kernel_refuses(answer.value())) {
      kernel_refused = true;
    } else {
      error = answer;
    }
    return 0;
  }
  std::size_t done = 0;
  while (done < length && !kernel_refused) {
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) {
      error = errc::end_of_file;
      return done;
    }
    auto from = static_cast<loff_t>(offset);
    const ssize_t copied =
        ::copy_file_range(static_cast<int>(input.native()), &from, to, nullptr, length - done, 0);
    if (copied > 0) {
      offset += static_cast<std::uint64_t>(copied);
      done += static_cast<std::size_t>(copied);
    } else if (copied == 0) {
      error = errc::end_of_file;  // the image ends before the chunk
      return done;
    } else if (errno != EINTR) {
      if (!kernel_refuses(errno)) {
        error = last_error();
        return done;
      }
      kernel_refused = true;
    }
  }
  return done;
}
#endif

}  // namespace

void copy_range(const read_only_file& input, std::uint64_t offset, new_file& output,
                std::span<std::uint8_t> buffer, bool& kernel_refused, std::error_code& error) {
  error.clear();
  if (output.native() == native_handle::invalid || input.native() == native_handle::invalid) {
    error = errc::not_open;
    return;
  }
  std::size_t done = 0;
#ifdef __linux__
  error = seam().read_fault();
  if (error) {
    return;
  }
  if (!kernel_refused) {
    const int to = static_cast<int>(output.native());
    done = copy_in_kernel(input, offset, to, buffer.size(), kernel_refused, error);
    if (error) {
      return;
    }
  }
  if (done > 0) {
    output.appended(done);
  }
#else
  kernel_refused = true;  // no copy inside the kernel on this system
#endif
  const std::span<std::uint8_t> rest = buffer.subspan(0, buffer.size() - done);
  input.read_at(offset + done, rest, error);
  if (!error) {
    output.write(rest, error);
  }
}

}  // namespace zorit::platform
