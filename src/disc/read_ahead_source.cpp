#include "disc/read_ahead_source.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/errors.h"

namespace zorit {

read_ahead_source::read_ahead_source(std::unique_ptr<byte_source> source, std::uint64_t alignment)
    : source_(std::move(source)), alignment_(alignment) {}

read_ahead_source::~read_ahead_source() {
  settle();
}

void read_ahead_source::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  const std::uint64_t size = source_->size();
  if (offset > size || out.size() > size - offset) {
    raise_short_read(platform::errc::end_of_file);
  }
  const bool sequential = offset >= last_end_ && offset - last_end_ <= sequential_slack;
  last_end_ = offset + out.size();
  while (!out.empty()) {
    if (!ready_.contains(offset) && pending_.valid() && next_start_ <= offset) {
      take_pending();
      if (ready_.contains(offset)) {
        start_ahead(ready_.end);
      }
    }
    if (!ready_.contains(offset)) {
      settle();
      source_->read(offset, out);
      if (sequential) {
        start_ahead(offset + out.size());
      }
      return;
    }
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(ready_.end - offset, out.size()));
    std::copy_n(ready_.bytes.begin() + static_cast<std::ptrdiff_t>(offset - ready_.start), count,
                out.begin());
    out = out.subspan(count);
    offset += count;
  }
}

// Starts reading the window from the aligned offset at or before `from`, unless the source
// ends first or a window is being read already.
void read_ahead_source::start_ahead(std::uint64_t from) const {
  const std::uint64_t start = from / alignment_ * alignment_;
  const std::uint64_t size = source_->size();
  if (start >= size || pending_.valid()) {
    return;
  }
  next_start_ = start;
  ahead_.start = start;
  ahead_.end = std::min(size, start + window_size);
  // Without a second thread the reads go on, each served on the spot.
  try {
    pending_ = std::async(std::launch::async, [this] {
      try {
        ahead_.bytes.resize(static_cast<std::size_t>(ahead_.end - ahead_.start));
        source_->read(ahead_.start, ahead_.bytes);
        return true;
      } catch (...) {
        return false;
      }
    });
  } catch (const std::system_error&) {
    pending_ = {};
  }
}

// Waits for the window ahead and makes it the one reads are served from, when it was read.
void read_ahead_source::take_pending() const {
  if (pending_.get()) {
    std::swap(ready_, ahead_);
  } else {
    ready_ = window{};
  }
}

// Waits for any work ahead and drops every window: a read outside them starts anew.
void read_ahead_source::settle() const {
  if (pending_.valid()) {
    pending_.get();
  }
  ready_.start = ready_.end = 0;
}

}  // namespace zorit
