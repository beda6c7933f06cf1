// A file that the tool creates and fills: created only when its name is new in an open folder
// (never opening an existing entry, a link included), written straight through to the system
// with its write-back started as it fills, and closed with the system's answer, its data handed
// to the device first. run_marker::flush_volume (run_marker.h) later makes it durable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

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

  // Writes all of `bytes` at the end of what was written so far.
  void write(std::span<const std::uint8_t> bytes, std::error_code& error);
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

 private:
  native_handle handle_;
};

// Creates the new file `name` in `parent` for writing; never opens an existing entry, a link
// included. On failure the file is not open and `error` says why ("file exists" when the name
// is taken, std::errc::file_exists on both systems).
new_file create_file(const folder_handle& parent, const std::filesystem::path& name,
                     std::error_code& error);

}  // namespace zorit::platform
