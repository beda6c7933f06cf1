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
  bool direct = goes_direct(bytes);
  std::size_t through_cache = 0;
  while (!bytes.empty()) {
    const std::size_t written = write_some(handle_.get(), bytes, error);
    if (error && direct && direct_refused(error)) {
      error.clear();
      direct = false;
      continue;
    }
    if (error) {
      break;
    }
    bytes = bytes.subspan(written);
    if (direct) {
      size_ += written;
    } else {
      through_cache += written;
    }
  }
  if (through_cache > 0) {
    appended(through_cache);
  }
}

}  // namespace zorit::platform
