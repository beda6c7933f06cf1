// Test support: the tests' own reading and writing of files, and the removal of what a test
// left, which never follows a link nor enters another volume.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zorit::test {

// The file's bytes, as a std::string or any other container of bytes (`read_file<bytes>`);
// empty when it cannot be read.
template <typename Bytes = std::string>
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  Bytes bytes;
  // In blocks: byte by byte, a sanitized build takes a tenth of a second per megabyte.
  std::array<char, 65536> block{};
  while (stream.read(block.data(), block.size()) || stream.gcount() > 0) {
    bytes.insert(bytes.end(), block.data(), block.data() + stream.gcount());
  }
  return bytes;
}

// Makes or replaces the file with `content`; quiet when it cannot.
void write_file(const std::filesystem::path& path, const std::string& content);

// Overwrites bytes of an existing file in place; raises std::runtime_error when it cannot.
void patch_file(const std::filesystem::path& path, std::uint64_t offset,
                const std::vector<std::uint8_t>& data);

// Removes `path` and everything below it, links as links, never following one and never
// entering another volume mounted inside (which then stays). Quiet about failures.
void remove_tree(const std::filesystem::path& path);

}  // namespace zorit::test
