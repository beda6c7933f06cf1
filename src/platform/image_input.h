// The disc image opened once for reading for the whole copy of an import, read from a
// position set once per file. A new_file takes its chunks from it (new_file::copy_from):
// inside the kernel where the system can, through the caller's buffer otherwise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace zorit::platform {

class image_input {
 public:
  // The opening is not checked by itself: an image that cannot be opened fails its first read.
  explicit image_input(const std::filesystem::path& path);
  ~image_input();
  image_input(const image_input&) = delete;
  image_input& operator=(const image_input&) = delete;

  // Where the next read starts; a position past the end shows as a failed read.
  void seek(std::uint64_t offset) noexcept { position_ = offset; }
  // Reads exactly out.size() bytes and moves on by as many. False on a short read, the end of
  // the file, a read error or an image that never opened.
  bool read(std::span<std::uint8_t> out);

 private:
  friend class new_file;
  std::intptr_t native_ = -1;
  std::uint64_t position_ = 0;
  bool kernel_copy_refused_ = false;  // the system cannot copy from this image inside the kernel
};

}  // namespace zorit::platform
