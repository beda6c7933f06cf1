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
constexpr std::uint64_t write_back_window = std::uint64_t{8} << 20;

bool set_direct(int fd, bool direct) noexcept {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags != -1 && ::fcntl(fd, F_SETFL, direct ? flags | O_DIRECT : flags & ~O_DIRECT) != -1;
}
#endif

}  // namespace

bool new_file::goes_direct(std::span<const std::uint8_t> bytes) noexcept {
#ifdef __linux__
  const bool direct = handle_ && !direct_refused_ && bytes.size() >= direct_write_minimum &&
                      bytes.size() % direct_write_alignment == 0 &&
                      size_ % direct_write_alignment == 0 &&
                      reinterpret_cast<std::uintptr_t>(bytes.data()) % direct_write_alignment == 0;
  if (direct != direct_) {
    // A file system without direct writes refuses the flag (EINVAL).
    if (set_direct(static_cast<int>(handle_.get()), direct)) {
      direct_ = direct;
    } else if (direct) {
      direct_refused_ = true;
    }
  }
  return direct_;
#else
  static_cast<void>(bytes);
  return false;
#endif
}

bool new_file::direct_refused(const std::error_code& error) noexcept {
#ifdef __linux__
  // EINVAL: the device wants a larger alignment than direct_write_alignment, or the file
  // system takes no direct write at this place. The same bytes then go through the cache.
  if (error != std::errc::invalid_argument || !set_direct(static_cast<int>(handle_.get()), false)) {
    return false;
  }
  direct_ = false;
  direct_refused_ = true;
  return true;
#else
  static_cast<void>(error);
  return false;
#endif
}

void new_file::appended(std::size_t length) noexcept {
  size_ += length;
#ifdef __linux__
  if (!handle_) {
    return;
  }
  const std::uint64_t window_end = size_ / write_back_window * write_back_window;
  if (window_end > 0 && size_ - length < window_end) {
    ::sync_file_range(static_cast<int>(handle_.get()),
                      static_cast<off_t>(window_end - write_back_window),
                      static_cast<off_t>(write_back_window), SYNC_FILE_RANGE_WRITE);
  }
#endif
}

void new_file::close(std::error_code& error) {
#ifdef __linux__
  // Starts writing out what is left of a file of 1 MiB or more: the part after its last full
  // window. Smaller files are left to the system, which writes them out together in large
  // requests rather than one small request each. Only a hint.
  if (handle_ && size_ >= std::uint64_t{1} << 20 && size_ % write_back_window != 0) {
    ::sync_file_range(static_cast<int>(handle_.get()),
                      static_cast<off_t>(size_ / write_back_window * write_back_window), 0,
                      SYNC_FILE_RANGE_WRITE);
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
