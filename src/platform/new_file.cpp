#include "platform/new_file.h"

#include "platform/errors.h"

// The writing loop, the same on every system; each system creates, hints and closes.
namespace zorit::platform {

void new_file::write(std::span<const std::uint8_t> bytes, std::error_code& error) {
  error.clear();
  if (!handle_) {
    error = errc::not_open;
    return;
  }
  const std::size_t length = bytes.size();
  while (!bytes.empty()) {
    const std::size_t written = write_some(handle_.get(), bytes, error);
    if (error) {
      return;
    }
    bytes = bytes.subspan(written);
  }
  appended(length);
}

}  // namespace zorit::platform
