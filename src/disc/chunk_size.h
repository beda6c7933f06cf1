// The size of one chunk of a disc's bytes: what one read moves into a buffer and one write takes
// out of it, in the import's copy, in a source's read ahead and in the hashing of a folder's
// files, so that every layer moves the same 1 MiB.
#pragma once

#include <cstddef>

namespace zorit {

inline constexpr std::size_t copy_buffer_size = 1048576;

}  // namespace zorit
