// The candidates (see listed_digests) that every imported file's digest so far has matched.
// Digests arrive in any order, as the proving threads finish them; each is compared once those
// of all the files before it have been, so that the mismatch named is that of the first file,
// in the files' order, at which no candidate is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "verify/disc_file_lists.h"

namespace zorit {

class matching_candidates {
 public:
  struct ended_file {
    std::size_t index = 0;  // the file's number in the walk's order, from 0
    std::string digest;
    // What names the file in a mismatch: its place in the caller's order, and its path.
    std::uint64_t sequence = 0;
    std::filesystem::path disc_path;
  };

  // `candidates` must outlive the matcher; with none, no file matches.
  explicit matching_candidates(const candidate_digests& candidates);

  // Takes one file's digest (each file once) and compares, in the files' order, every digest
  // whose files before it have all been compared. Returns the file at which no candidate is
  // left, once; later digests are dropped. Raises only when memory runs out, with nothing taken.
  std::optional<ended_file> add(ended_file file);

 private:
  const candidate_digests& candidates_;
  std::vector<bool> matching_;  // per candidate: every file compared so far matched it
  bool any_left_ = true;
  std::map<std::size_t, ended_file> waiting_;  // for the digest of an earlier file
  std::size_t next_ = 0;                       // the file compared next
};

}  // namespace zorit
