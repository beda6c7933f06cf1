// Test support: the tests' own reading and writing of files, and the removal of what a test
// left, which never follows a link nor enters another volume.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zorit::test {

// The file's bytes, as a std::string or any other container of bytes (`read_file<bytes>`);
// empty when it cannot be read.
template <typename Bytes = std::string>
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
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
