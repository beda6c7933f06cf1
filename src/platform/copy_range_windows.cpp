#include "platform/copy_range.h"

namespace zorit::platform {

// Windows has no copy between two open files inside the kernel; the chunk goes through the
// buffer.
void copy_range(const read_only_file& input, std::uint64_t offset, new_file& output,
                std::span<std::uint8_t> buffer, bool& kernel_refused, std::error_code& error) {
  kernel_refused = true;
  input.read_at(offset, buffer, error);
  if (!error) {
    output.write(buffer, error);
  }
}

}  // namespace zorit::platform
