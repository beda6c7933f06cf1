// The stages of the folder an import fills, in the order a run passes them, and which stage may
// follow which. What the next import finds when a run dies in each stage is told in destination.h.
#pragma once

namespace zorit {

enum class destination_stage {
  absent,    // nothing made yet
  made,      // the unfinished folder exists, empty
  marked,    // its marker written, durable and held
  filling,   // disc files and folders being written beside the marker
  proven,    // every folder proven in place and the tree alone in it, all of it durable
  moved,     // renamed to the destination's name, the marker still inside
  strayed,   // moved, but the destination's path, looked up as typed, leads elsewhere
  unmarked,  // moved and found where typed, the marker removed
  complete,  // the marker's removal durable: the result line may be written
  removed,   // after a failure: what the import made being removed, marker last
  foreign,   // an entry no import makes met inside: the marker dropped, the folder kept
};

// Whether a destination in stage `from` may go to stage `to`.
bool may_follow(destination_stage from, destination_stage to) noexcept;

}  // namespace zorit
