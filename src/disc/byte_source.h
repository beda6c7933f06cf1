// Where a disc's bytes come from: the image file, a container that keeps the disc in another
// form, or memory. A source serves the bytes of one image, at that image's offsets, with a size
// fixed once it is open; the disc layer reads nothing else. A source serves one reader at a
// time: reading changes no byte it serves, so read() is const, but a source may keep what it
// read last for the next read (a proven hash block, a window read ahead), so no two threads
// read one source at once; memory and the image file keep nothing between reads. What a source
// hands out for a copy of its bytes (a deferred proof, its image file) touches nothing the
// source keeps between reads, so each serves a thread of its own beside the source's reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "platform/read_only_file.h"

namespace zorit {

// The bytes of a source that proves on read, taken apart from their proof: read unproven, and
// proven later, on whichever thread suits the caller. One serves one thread; every proving
// thread takes its own from the source (byte_source::deferred_proof).
class byte_proof {
 public:
  virtual ~byte_proof() = default;
  // The bytes the source's read() serves from `offset`, without its proof, for a caller that
  // proves them with prove() before it takes any of them for the disc's. Keeps nothing between
  // reads, so it may run while the source's read() or another proof runs on another thread.
  // Raises "Short disc read" like read().
  virtual void read_unproven(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
  // Raises the source's failure unless `bytes`, read unproven from `offset`, are the source's
  // bytes there. Whatever else the proof needs (the rest of a block the bytes share with
  // others, a table of digests) it reads and proves itself; `bytes` it takes only from here.
  virtual void prove(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

class byte_source {
 public:
  virtual ~byte_source() = default;

  // How many bytes the source serves.
  virtual std::uint64_t size() const = 0;
  // Fills `out` with the bytes from `offset`; the caller keeps the range inside size(). Raises
  // "Short disc read" (raise_short_read) when the bytes cannot be delivered, or the source's own
  // failure.
  virtual void read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

  // For a source whose read() proves bytes before it hands them out (a container and its
  // digests): a new proof, for one thread, with which a copy reads the bytes unproven and proves
  // them apart. It must not outlive the source. Null for a source that does not prove on read.
  // Any thread may ask, while the reader reads.
  virtual std::unique_ptr<byte_proof> deferred_proof() const { return nullptr; }

  // For a source that serves one plain file's bytes at that file's offsets (the image file):
  // that file, which a copy may read itself, at offsets of its own, or have the system copy
  // inside the kernel (platform/copy_range.h). Null for any other source. It lives as long as
  // the source.
  virtual const platform::read_only_file* image_file() const { return nullptr; }

  // Tells the source that the `length` bytes from `offset` will be read soon, so that the files
  // beneath can start fetching them while the caller waits for something else. Only a hint:
  // nothing for a source in memory. It touches nothing the source keeps between reads.
  virtual void will_read(std::uint64_t offset, std::uint64_t length) const noexcept {
    static_cast<void>(offset);
    static_cast<void>(length);
  }
};

// Raises "Short disc read" as a sentence_error (base/sentence_error.h) that keeps why:
// errc::end_of_file when the source ends before the bytes asked for, else the system's code of
// the read that failed.
[[noreturn]] void raise_short_read(std::error_code cause);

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
