#include "disc/byte_source.h"

#include <algorithm>

#include "base/file_system_error.h"
#include "base/sentence_error.h"
#include "disc/messages.h"
#include "platform/errors.h"

namespace zorit {
namespace {

class file_source final : public byte_source {
 public:
  explicit file_source(platform::read_only_file file) : file_(std::move(file)) {}

  std::uint64_t size() const override { return file_.size(); }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    std::error_code error;
    file_.read_at(offset, out, error);
    if (error) {
      raise_short_read(error);
    }
  }
  const platform::read_only_file* image_file() const override { return &file_; }
  void will_read(std::uint64_t offset, std::uint64_t length) const noexcept override {
    file_.will_read(offset, length);
  }

 private:
  platform::read_only_file file_;
};

}  // namespace

void raise_short_read(std::error_code cause) {
  throw sentence_error(disc_messages::short_read, cause);
}

std::unique_ptr<byte_source> open_image_file(const std::filesystem::path& path) {
  std::error_code error;
  platform::read_only_file file(path, error);
  if (error) {
    throw file_system_error(disc_messages::open_operation, path, error);
  }
  return image_file_source(std::move(file));
}

std::unique_ptr<byte_source> image_file_source(platform::read_only_file file) {
  return std::make_unique<file_source>(std::move(file));
}

void memory_source::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // A caller outside its contract gets the file's answer, not undefined behaviour.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    raise_short_read(platform::errc::end_of_file);
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
}

}  // namespace zorit
