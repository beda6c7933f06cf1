#include "platform/image_input.h"

#include <utility>

// The lifetime of an open image is the same on every system; each supplies only its close.
namespace zorit::platform {

image_file::~image_file() {
  close();
}

image_file::image_file(image_file&& other) noexcept
    : native_(std::exchange(other.native_, -1)), size_(std::exchange(other.size_, 0)) {}

image_file& image_file::operator=(image_file&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace zorit::platform
