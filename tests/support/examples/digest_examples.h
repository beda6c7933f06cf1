// The examples of FIPS 180-4 (and its companion example document) with their SHA-1 and SHA-256
// digests: one block, the empty message, a message whose padding spills into a second block, a
// two-block message and one that spans 15,625 blocks. Every test of a digest takes its known
// answers from this one table.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorit::test {

struct digest_example {
  const char* name;
  std::string message;
  const char* sha1;
  const char* sha256;
};

inline const std::vector<digest_example>& fips_180_examples() {
  static const std::vector<digest_example> examples = {
      {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"896 bits",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"one million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return examples;
}

// The example by its name.
inline const digest_example& fips_180_example(const std::string& name) {
  for (const digest_example& example : fips_180_examples()) {
    if (name == example.name) {
      return example;
    }
  }
  throw std::out_of_range("no FIPS 180 example named " + name);
}

inline std::vector<std::uint8_t> message_bytes(const digest_example& example) {
  return {example.message.begin(), example.message.end()};
}

}  // namespace zorit::test
