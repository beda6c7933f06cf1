#include "import/destination_stage.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorit {
namespace {

using enum destination_stage;

// Every way a run may go, from nothing made to its end: each step must be allowed.
TEST(destination_stage, every_way_a_run_may_go_is_allowed) {
  const std::vector<std::vector<destination_stage>> runs = {
      {absent, made, marked, filling, filling, proven, moved, unmarked, complete},
      {absent, made, marked, proven, moved, unmarked, complete},  // a disc without files
      {absent, made, removed},                                    // the marker cannot be written
      {absent, made, marked, removed},                            // no room on the volume
      {absent, made, marked, filling, removed},                   // a failed copy, a cancel
      {absent, made, marked, filling, removed, foreign},          // a stranger's file inside
      {absent, made, marked, filling, foreign},                   // a folder swapped in
      {absent, made, marked, filling, proven, removed},           // a failed flush
      {absent, made, marked, filling, proven, moved, foreign},    // an entry put in at the end
      {absent, made, marked, filling, proven, moved, removed},    // the marker held for good
      {absent, made, marked, filling, proven, moved, strayed, removed},
      {absent, made, marked, filling, proven, moved, unmarked, moved, removed},  // marked again
  };
  for (const auto& run : runs) {
    for (std::size_t step = 1; step < run.size(); ++step) {
      EXPECT_TRUE(may_follow(run[step - 1], run[step]))
          << "step " << step << " of run " << (&run - runs.data());
    }
  }
}

// What must never happen: a marker before its folder, a rename before the proof, a file written
// or anything removed under the destination's name, a complete import undone, or a folder kept
// for a stranger's files taken up again.
TEST(destination_stage, what_would_lose_or_mislabel_files_is_refused) {
  const struct {
    destination_stage from;
    destination_stage to;
  } refused[] = {
      {absent, marked},    {absent, removed},   {made, filling},     {filling, moved},
      {marked, moved},     {moved, filling},    {moved, complete},   {strayed, unmarked},
      {strayed, complete}, {unmarked, removed}, {complete, removed}, {complete, moved},
      {removed, moved},    {removed, made},     {foreign, removed},  {foreign, moved},
      {foreign, marked},
  };
  for (const auto& transition : refused) {
    EXPECT_FALSE(may_follow(transition.from, transition.to))
        << static_cast<int>(transition.from) << " -> " << static_cast<int>(transition.to);
  }
}

}  // namespace
}  // namespace zorit
