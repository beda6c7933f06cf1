#include "platform/image_input.h"

namespace zorit::platform {

void image_input::read(std::span<std::uint8_t> out, std::error_code& error) {
  file_->read_at(position_, out, error);
  if (!error) {
    position_ += out.size();
  }
}

}  // namespace zorit::platform
