#include "import/matching_candidates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verify/sha256.h"

namespace zorit {
namespace {

// A digest of its own for each number.
std::string digest(int n) {
  return sha256_hex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(n)});
}

// Digests arrive in the order given; each step says which file, if any, the matcher names then.
// `all` holds each file's own digest; differing_at(k) another one for file k.
TEST(matching_candidates, names_the_first_file_in_order_at_which_no_candidate_is_left) {
  std::vector<std::string> texts;
  for (int i = 0; i < 4; ++i) {
    texts.push_back(digest(i));
  }
  const std::vector<std::string_view> all = {texts[0], texts[1], texts[2], texts[3]};
  const std::string other = digest(99);
  const auto differing_at = [&](std::size_t file) {
    std::vector<std::string_view> list = all;
    list[file] = other;
    return list;
  };
  struct step {
    std::size_t index;
    bool right;  // the file's own digest, else another
    std::optional<std::size_t> named;
  };
  struct order {
    const char* name;
    candidate_digests candidates;
    std::vector<step> steps;
  };
  const std::vector<order> orders = {
      {"in order, every file matches",
       {all},
       {{0, true, {}}, {1, true, {}}, {2, true, {}}, {3, true, {}}}},
      {"out of order, every file matches",
       {all},
       {{2, true, {}}, {0, true, {}}, {3, true, {}}, {1, true, {}}}},
      {"a file's mismatch waits for the files before it",
       {all},
       {{2, false, {}}, {1, true, {}}, {0, true, 2}, {3, true, {}}}},
      {"the earlier of two mismatches is named, whichever comes first",
       {all},
       {{3, false, {}}, {2, true, {}}, {1, false, {}}, {0, true, 1}}},
      {"one of two candidates is enough",
       {differing_at(1), all},
       {{1, true, {}}, {0, true, {}}, {2, true, {}}, {3, true, {}}}},
      {"each candidate holds until another file",
       {differing_at(3), differing_at(1)},
       {{0, true, {}}, {1, true, {}}, {2, true, {}}, {3, true, 3}}},
      {"only the first is named",
       {all},
       {{0, true, {}}, {1, false, 1}, {2, false, {}}, {3, true, {}}}},
      {"without candidates, no file matches", {}, {{1, true, {}}, {0, true, 0}, {2, true, {}}}},
  };
  for (const order& o : orders) {
    SCOPED_TRACE(o.name);
    matching_candidates matcher(o.candidates);
    for (const step& s : o.steps) {
      SCOPED_TRACE("file " + std::to_string(s.index));
      const auto named = matcher.add({s.index, s.right ? texts[s.index] : other, 100 + s.index,
                                      "file" + std::to_string(s.index)});
      ASSERT_EQ(named.has_value(), s.named.has_value());
      if (named) {
        // The file named is given back whole, as it was handed over.
        EXPECT_EQ(named->index, *s.named);
        EXPECT_EQ(named->sequence, 100 + *s.named);
        EXPECT_EQ(named->disc_path, "file" + std::to_string(*s.named));
      }
    }
  }
}

}  // namespace
}  // namespace zorit
