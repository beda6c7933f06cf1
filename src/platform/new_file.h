// A file that the tool creates and fills: created only when its name is new in an open folder
// (never opening an existing entry, a link included), written straight through to the system
// (large aligned writes straight to the device where the system can, the rest with its
// write-back started as it fills), and closed with the system's answer, its data handed to the
// device first. platform::flush_volume (folder_tree.h) later makes it durable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "platform/aligned_buffer.h"
#include "platform/folder_tree.h"
#include "platform/native_handle.h"

namespace zorit::platform {

// A file created by create_file. A file that could not be created fails its writes and its
// close with errc::not_open, like a stream that never opened.
class new_file {
 public:
  new_file() noexcept = default;
  // Takes over a file the platform's own units opened for writing.
  explicit new_file(native_handle handle) noexcept : handle_(std::move(handle)) {}

  // Writes all of `bytes` at the end of what was written so far, straight to the device when
  // goes_direct(bytes) says so.
  void write(std::span<const std::uint8_t> bytes, std::error_code& error);
  // Readies the file for a write of `bytes` and tells whether that write goes straight to the
  // device, past the system's cache: on Linux, whole blocks of at least direct_write_minimum
  // from an aligned_buffer at a block boundary of the file, where its file system takes direct
  // writes. The disk then takes the bytes from the buffer itself, which saves the processor a
  // copy of every byte into the cache and the system's write-back of it. Every other write goes
  // through the cache, as every write does on Windows.
  bool goes_direct(std::span<const std::uint8_t> bytes) noexcept;
  // Tells the file that the last `length` bytes before its end were just appended by another
  // way (a copy inside the kernel), so that their write-back starts as for write. Only a hint.
  void appended(std::size_t length) noexcept;
  // Closes the file, with the system's answer. On Linux the write-back of what is left of a file
  // of 1 MiB or more is started first. On Windows its data is first handed to the device
  // without waiting for the device's own cache (NtFlushBuffersFileEx with FLUSH_FLAGS_NO_SYNC),
  // or flushed fully (FlushFileBuffers) where the system refuses that. A failed flush fails the
  // close.
  void close(std::error_code& error);
  // The system's handle, for the platform's own units.
  std::intptr_t native() const noexcept { return handle_.get(); }

  // Writes smaller than this go through the cache, where the system gathers many small files
  // into large requests; a direct write waits for the device.
  static constexpr std::size_t direct_write_minimum = std::size_t{256} << 10;

 private:
  // After a direct write failed with `error`: true when the file system refused the direct
  // write itself, in which case the file now writes through the cache and the write is tried
  // again. A file that was refused direct writes is not asked again.
  bool direct_refused(const std::error_code& error) noexcept;

  native_handle handle_;
  std::uint64_t size_ = 0;  // bytes written or appended so far
  bool direct_ = false;
  bool direct_refused_ = false;
};

// Creates the new file `name` in `parent` for writing; never opens an existing entry, a link
// included. On failure the file is not open and `error` says why ("file exists" when the name
// is taken, std::errc::file_exists on both systems).
new_file create_file(const folder_handle& parent, const std::filesystem::path& name,
                     std::error_code& error);

}  // namespace zorit::platform
