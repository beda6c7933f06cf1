#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "platform/errors.h"
#include "platform/new_file.h"

namespace zorit::platform {
namespace {

#ifdef __linux__
// The system is asked to write a new file out in windows of this size, each as soon as it is
// full: the disk writes then overlap the copy instead of all waiting for the next sync, which
// the system itself starts only once a tenth of memory is dirty.
constexpr off_t write_back_window = off_t{8} << 20;
#endif

}  // namespace

void new_file::appended(std::size_t length) noexcept {
#ifdef __linux__
  if (!handle_) {
    return;
  }
  const int fd = static_cast<int>(handle_.get());
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  const off_t window_end = end / write_back_window * write_back_window;
  if (window_end > 0 && end - static_cast<off_t>(length) < window_end) {
    ::sync_file_range(fd, window_end - write_back_window, write_back_window, SYNC_FILE_RANGE_WRITE);
  }
#else
  static_cast<void>(length);
#endif
}

void new_file::close(std::error_code& error) {
#ifdef __linux__
  // Starts writing out what is left of a file of 1 MiB or more: the part after its last full
  // window. Smaller files are left to the system, which writes them out together in large
  // requests rather than one small request each. Only a hint.
  if (handle_) {
    const int fd = static_cast<int>(handle_.get());
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end >= off_t{1} << 20 && end % write_back_window != 0) {
      ::sync_file_range(fd, end / write_back_window * write_back_window, 0, SYNC_FILE_RANGE_WRITE);
    }
  }
#endif
  handle_.close(error);
}

new_file create_file(const folder_handle& parent, const std::filesystem::path& name,
                     std::error_code& error) {
  native_handle file(::openat(static_cast<int>(parent.native()), name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  error = file ? std::error_code() : last_error();
  return new_file(std::move(file));
}

}  // namespace zorit::platform
