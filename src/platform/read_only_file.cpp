#include "platform/read_only_file.h"

#include "platform/fault_seam.h"

namespace zorit::platform {

void read_only_file::read_at(std::uint64_t offset, std::span<std::uint8_t> out,
                             std::error_code& error) const {
  error.clear();
  if (!handle_) {
    error = errc::not_open;
    return;
  }
  error = seam().read_fault();
  if (error) {
    return;
  }
  while (!out.empty()) {
    const std::size_t got = read_some(handle_.get(), offset, out, error);
    if (error) {
      return;
    }
    if (got == 0) {
      error = errc::end_of_file;
      return;
    }
    offset += got;
    out = out.subspan(got);
  }
}

}  // namespace zorit::platform
