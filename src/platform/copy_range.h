// The copy of one disc file's bytes from the open image into the new file made for it, inside
// the kernel where the system can, so that the bytes need not pass through the process.
#pragma once

#include <cstdint>
#include <span>
#include <system_error>

#include "platform/new_file.h"
#include "platform/read_only_file.h"

namespace zorit::platform {

// Appends the next buffer.size() bytes of `input` to `output` and moves `input` on by as
// many: inside the kernel where the system can (copy_file_range on Linux), else read into
// `buffer` and written. Sets `error` when the image or the file fails: errc::end_of_file when
// the image ends before the chunk, errc::not_open when either was never opened.
void copy_range(image_input& input, new_file& output, std::span<std::uint8_t> buffer,
                std::error_code& error);

}  // namespace zorit::platform
