// Where a disc's bytes come from: the image file, a container that keeps the disc in another
// form, or memory. A source serves the bytes of one image, at that image's offsets, with a size
// fixed once it is open; the disc layer reads nothing else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/read_only_file.h"

namespace zorit {

class byte_source {
 public:
  virtual ~byte_source() = default;

  // How many bytes the source serves.
  virtual std::uint64_t size() const = 0;
  // Fills `out` with the bytes from `offset`; the caller keeps the range inside size(). Raises
  // "Short disc read" when the bytes cannot be delivered, or the source's own failure.
  virtual void read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
  // The open file that holds exactly these bytes at the same offsets, so that a copy can run
  // inside the kernel; null when every byte must come through read().
  virtual const platform::read_only_file* file() const { return nullptr; }
};

// The image file at `path`, opened once: every read goes to the file that was opened. Raises
// the "file_size" file_system_error when it cannot be opened or is not a regular file.
std::unique_ptr<byte_source> open_image_file(const std::filesystem::path& path);
// The same for a file opened already.
std::unique_ptr<byte_source> image_file_source(platform::read_only_file file);

// An image held in memory, for tests and fuzzing.
class memory_source final : public byte_source {
 public:
  explicit memory_source(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zorit
