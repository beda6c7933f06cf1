// A byte source that reads ahead of a reader going forward: reads that follow one another are
// served from windows that a second thread read from the source beneath, one window ahead of
// the reader, so that whatever the source does to deliver its bytes (a container proving them)
// overlaps what the reader does with them. It serves one reader at a time, like any source: its
// read() waits for the window ahead before it reads the source beneath itself, so that the source
// serves one reader at a time too. What the source hands out (its deferred proof, its image file)
// and the hint of what is read next pass through as they are, without waiting, and a reader of
// the image file or of a proof bypasses the windows: none touches what the source keeps between
// reads (byte_source.h), so each may run while the window ahead is read.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <vector>

#include "disc/byte_source.h"
#include "disc/chunk_size.h"

namespace zorit {

class read_ahead_source final : public byte_source {
 public:
  // How much is read ahead at a time: the import's chunk, so that reading the next chunk on
  // the second thread overlaps writing this one.
  static constexpr std::uint64_t window_size = copy_buffer_size;
  // A read that starts this close after the end of the one before continues it (disc files
  // start on a sector boundary, so the next file's data follows after at most a sector's
  // padding).
  static constexpr std::uint64_t sequential_slack = 8192;

  // Windows start on a multiple of `alignment` (the source's block, so that no block is
  // delivered twice across two windows).
  read_ahead_source(std::unique_ptr<byte_source> source, std::uint64_t alignment);
  // Waits for the window being read ahead.
  ~read_ahead_source() override;
  read_ahead_source(const read_ahead_source&) = delete;
  read_ahead_source& operator=(const read_ahead_source&) = delete;

  std::uint64_t size() const override { return source_->size(); }
  // A read that continues the one before is served from the window read ahead and starts the
  // next; any other read goes to the source on the spot. A failure ahead is dropped: the read
  // that needs those bytes reads them itself and raises the source's own failure.
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;
  // The source's own, handed out without waiting (see above).
  std::unique_ptr<byte_proof> deferred_proof() const override { return source_->deferred_proof(); }
  const platform::read_only_file* image_file() const override { return source_->image_file(); }
  void will_read(std::uint64_t offset, std::uint64_t length) const noexcept override {
    source_->will_read(offset, length);
  }

 private:
  struct window {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // empty when start == end
    std::vector<std::uint8_t> bytes;
    bool contains(std::uint64_t offset) const { return offset >= start && offset < end; }
  };

  void start_ahead(std::uint64_t from) const;
  void take_pending() const;
  void settle() const;

  std::unique_ptr<byte_source> source_;
  std::uint64_t alignment_;
  // The state of the one reader's reads, kept from each read for the next (see byte_source).
  // The thread ahead reads the source into ahead_ alone; nothing else touches ahead_ or reads
  // the source until pending_ has been waited for.
  mutable window ready_;
  mutable window ahead_;
  mutable std::future<bool> pending_;
  mutable std::uint64_t next_start_ = 0;
  mutable std::uint64_t last_end_ = 0;
};

}  // namespace zorit
