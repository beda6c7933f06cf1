#include "import/matching_candidates.h"

#include <utility>

#include "verify/sha256.h"

namespace zorit {

matching_candidates::matching_candidates(const candidate_digests& candidates)
    : candidates_(candidates), matching_(candidates.size(), true) {}

std::optional<matching_candidates::ended_file> matching_candidates::add(ended_file file) {
  if (!any_left_) {
    return std::nullopt;
  }
  const std::size_t index = file.index;
  waiting_.emplace(index, std::move(file));
  // Nothing below allocates, so a file taken is compared.
  for (auto next = waiting_.begin(); next != waiting_.end() && next->first == next_;
       next = waiting_.erase(next), ++next_) {
    bool any = false;
    for (std::size_t candidate = 0; candidate < candidates_.size(); ++candidate) {
      matching_[candidate] = matching_[candidate] &&
                             digest_matches(next->second.digest, candidates_[candidate][next_]);
      any = any || matching_[candidate];
    }
    if (!any) {
      any_left_ = false;
      ended_file unmatched = std::move(next->second);
      waiting_.clear();
      return unmatched;
    }
  }
  return std::nullopt;
}

}  // namespace zorit
