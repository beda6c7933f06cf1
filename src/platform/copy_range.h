// The copy of one disc file's bytes from the open image into the new file made for it, inside
// the kernel where the system can, so that the bytes need not pass through the process. The
// caller keeps, from one chunk to the next, whether the system refused that copy.
#pragma once

#include <cstdint>
#include <span>
#include <system_error>

#include "platform/new_file.h"
#include "platform/read_only_file.h"

namespace zorit::platform {

// Appends the buffer.size() bytes of `input` from `offset` to `output`: inside the kernel where
// the system can (copy_file_range on Linux), else read into `buffer` and written. When the
// system refuses to copy from `input` inside the kernel (another volume, a file system without
// the operation, Windows, which has none), sets `kernel_refused`, and copies nothing inside the
// kernel while it is set, so that the system is not asked again. Sets `error` when the image or
// the file fails: errc::end_of_file when the image ends before the chunk, errc::not_open when
// either was never opened.
void copy_range(const read_only_file& input, std::uint64_t offset, new_file& output,
                std::span<std::uint8_t> buffer, bool& kernel_refused, std::error_code& error);

}  // namespace zorit::platform
