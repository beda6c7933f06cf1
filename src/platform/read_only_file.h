// A file opened once for reading (the disc image, a default.xex, a game file): anything that is
// not a regular file (a FIFO, a device) is refused at once, without waiting, the size comes from
// the file that was opened, and every read goes to that same file, whatever happens to its path
// meanwhile. Every read names its offset and nothing is kept between reads, so any number of
// threads read one file at once; copy_range (copy_range.h) appends its bytes to a new file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "platform/native_handle.h"

namespace zorit::platform {

class read_only_file {
 public:
  // Not open: size 0, every read fails with errc::not_open.
  read_only_file() noexcept = default;
  // Opens `path` for reading, links followed. A folder opens as an empty file with nothing to
  // read. A FIFO, device or socket is refused before anything is read from it, with
  // "Operation not supported" (POSIX) or ERROR_NOT_SUPPORTED (Windows); on any failure the
  // file stays closed and `error` says why.
  read_only_file(const std::filesystem::path& path, std::error_code& error);
  // Takes over a regular file of `size` bytes that the platform's own units opened for reading.
  read_only_file(native_handle handle, std::uint64_t size) noexcept
      : handle_(std::move(handle)), size_(size) {}

  // The size of the file that was opened, taken when it was opened; 0 when not open.
  std::uint64_t size() const noexcept { return handle_ ? size_ : 0; }
  // Reads exactly out.size() bytes from `offset`. errc::end_of_file when the file ends first
  // (or `offset` lies past it), errc::not_open when the file is not open, else the system's
  // code of the failed read.
  void read_at(std::uint64_t offset, std::span<std::uint8_t> out, std::error_code& error) const;
  // Tells the system that the `length` bytes from `offset` will be read soon, so that it can
  // start fetching them from the disk now, while the caller waits for something else. Only a
  // hint; nothing on Windows, whose cache reads a file ahead on its own.
  void will_read(std::uint64_t offset, std::uint64_t length) const noexcept;
  // The system's handle, for the platform's own units.
  std::intptr_t native() const noexcept { return handle_.get(); }

 private:
  native_handle handle_;
  std::uint64_t size_ = 0;
};

}  // namespace zorit::platform
