#include "import/byte_route.h"

#include <algorithm>
#include <system_error>

#include "base/sentence_error.h"
#include "disc/chunk_size.h"
#include "import/messages.h"
#include "platform/copy_range.h"

namespace zorit {
namespace {

constexpr std::size_t pass_through_slice = 128 * 1024;
// While a chunk is written straight to the device, the disk fetches this much of the source
// after it, so that the next reads find it in memory instead of waiting for it in turn.
constexpr std::uint64_t direct_read_ahead = 2 * copy_buffer_size;

}  // namespace

byte_route::byte_route(const byte_source& source, bool proven_in_room)
    : source_(source),
      file_(source.image_file()),
      in_kernel_(!proven_in_room && file_ != nullptr),
      unproven_(proven_in_room ? source.deferred_proof() : nullptr) {}

void byte_route::copy(std::uint64_t offset, std::span<std::uint8_t> part,
                      platform::new_file& output) {
  std::error_code error;
  const bool direct = output.goes_direct(part);
  if (in_kernel_ && !direct) {
    platform::copy_range(*file_, offset, output, part, kernel_refused_, error);
  } else {
    // A write straight to the device takes the whole chunk from memory.
    const std::size_t slice_size = direct ? part.size() : pass_through_slice;
    for (std::size_t at = 0; at < part.size() && !error; at += slice_size) {
      const std::span<std::uint8_t> slice =
          part.subspan(at).first(std::min(slice_size, part.size() - at));
      if (unproven_) {
        unproven_->read_unproven(offset + at, slice);
      } else if (file_ != nullptr) {
        file_->read_at(offset + at, slice, error);
      } else {
        source_.read(offset + at, slice);
      }
      if (direct) {
        source_.will_read(offset + part.size(), direct_read_ahead);
      }
      if (!error) {
        output.write(slice, error);
      }
    }
  }
  if (error) {
    throw sentence_error(import_messages::copy_failed, error);
  }
}

}  // namespace zorit
