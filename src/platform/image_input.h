// The disc image, opened once for a whole command: anything that is not a regular file (a FIFO,
// a device) is refused at once, without waiting, the size comes from the file that was opened,
// and every read of the command goes to that same file, whatever happens to its path
// meanwhile. An image_input reads it from a position set once per disc file; a new_file takes
// its chunks from one (new_file::copy_from), inside the kernel where the system can.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace zorit::platform {

class image_file {
 public:
  // Not open: size 0, every read fails.
  image_file() noexcept = default;
  // Opens `path` for reading, links followed. A folder opens as an empty file with nothing to
  // read. A FIFO, device or socket is refused before anything is read from it, with
  // "Operation not supported" (POSIX) or ERROR_NOT_SUPPORTED (Windows); on any failure the
  // file stays closed and `error` says why.
  image_file(const std::filesystem::path& path, std::error_code& error);
  ~image_file();
  image_file(image_file&& other) noexcept;
  image_file& operator=(image_file&& other) noexcept;
  image_file(const image_file&) = delete;
  image_file& operator=(const image_file&) = delete;

  // The size of the file that was opened, taken when it was opened.
  std::uint64_t size() const noexcept { return size_; }
  // Reads exactly out.size() bytes from `offset`. False on a short read, the end of the file, a
  // read error or a file that is not open.
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  friend class new_file;
  void close() noexcept;
  std::intptr_t native_ = -1;
  std::uint64_t size_ = 0;
};

class image_input {
 public:
  // Reads `file`, which must outlive this input.
  explicit image_input(const image_file& file) noexcept : file_(&file) {}

  // Where the next read starts; a position past the end shows as a failed read.
  void seek(std::uint64_t offset) noexcept { position_ = offset; }
  // Reads exactly out.size() bytes and moves on by as many. False on a short read, the end of
  // the file, a read error or an image that never opened.
  bool read(std::span<std::uint8_t> out);

 private:
  friend class new_file;
  const image_file* file_;
  std::uint64_t position_ = 0;
  bool kernel_copy_refused_ = false;  // the system cannot copy from this image inside the kernel
};

}  // namespace zorit::platform
