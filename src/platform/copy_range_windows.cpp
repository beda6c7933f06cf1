#include "platform/copy_range.h"

namespace zorit::platform {

// Windows has no copy between two open files inside the kernel; the chunk goes through the
// buffer.
void copy_range(image_input& input, new_file& output, std::span<std::uint8_t> buffer,
                std::error_code& error) {
  input.read(buffer, error);
  if (!error) {
    output.write(buffer, error);
  }
}

}  // namespace zorit::platform
