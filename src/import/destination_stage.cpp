#include "import/destination_stage.h"

namespace zorit {

bool may_follow(destination_stage from, destination_stage to) noexcept {
  using enum destination_stage;
  switch (from) {
    case absent:
      return to == made;
    case made:
      return to == marked || to == removed;
    case marked:
    case filling:
      return to == filling || to == proven || to == removed || to == foreign;
    case proven:
      return to == moved || to == removed || to == foreign;
    case moved:
      return to == strayed || to == unmarked || to == removed || to == foreign;
    case strayed:
      return to == removed || to == foreign;
    case unmarked:
      // A failure once the marker went marks the folder again before it is moved back.
      return to == complete || to == moved;
    case removed:
      return to == foreign;
    case complete:
    case foreign:
      return false;
  }
  return false;
}

}  // namespace zorit
