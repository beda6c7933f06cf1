// What a folder tree holds, for proving that an operation left it exactly as it was: every
// entry's relative path with its kind and its content (file bytes, link target). Links are
// recorded, never followed.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace zorit::test {

// Relative generic path -> "dir", "file:<bytes>", "link:<target>" or "other". A missing root
// gives an empty map.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// Makes a symbolic link to a folder; false when the system or the user may not (then the test
// that needs it skips).
bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace zorit::test
