// How the import takes each chunk of a disc file from the disc's source into the new file made
// for it, chosen once per import from what the source can do (byte_source.h):
// - a chunk that goes straight to the device (new_file::goes_direct) is read whole into the room
//   the caller hands over, from which the disk takes it, while the source fetches what follows;
// - any other chunk of a source that is one image file is copied inside the kernel when no proof
//   reads the bytes in the room, which saves the process a copy of every byte; where the system
//   refuses, the route sends that chunk and every later one through the room, without asking it
//   again;
// - any other passes through the room in slices small enough to stay in the processor's cache
//   between the read that fetches them and the write that stores them.
// The route reads an image file itself, so that a failure of the file is the copy's. A source
// that proves its bytes as it reads them (a container) hands them over unproven, through the
// route's own deferred proof, for the proof beside the copy (copy_proof.h) to prove from the very
// room written.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "disc/byte_source.h"
#include "platform/new_file.h"
#include "platform/read_only_file.h"

namespace zorit {

class byte_route {
 public:
  // `source` must outlive the route. With `proven_in_room`, a proof reads every byte in the room
  // it was written from, so no byte is copied inside the kernel; only then are the bytes of a
  // source that proves on read taken unproven, for that proof to prove them.
  byte_route(const byte_source& source, bool proven_in_room);

  // Appends the part.size() bytes from the source's `offset` to `output`, through `part` where
  // they pass through the process. Raises "Disc copy failed" as a sentence_error that keeps why
  // (the image file's or the new file's code, errc::end_of_file when the image ends first), or
  // the source's own failure.
  void copy(std::uint64_t offset, std::span<std::uint8_t> part, platform::new_file& output);

 private:
  const byte_source& source_;
  // The source's image file, read here; null for any other source.
  const platform::read_only_file* file_;
  bool in_kernel_;
  // Whether the system refused to copy from the image file inside the kernel.
  bool kernel_refused_ = false;
  // The reads of a source that proves on read, unproven; null when the bytes are read proven.
  std::unique_ptr<byte_proof> unproven_;
};

}  // namespace zorit
