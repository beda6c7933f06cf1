// Test support: what a folder tree holds, for proving that an operation left it exactly as it
// was: every entry's relative path with its kind and its content (file bytes, link target).
// Links are recorded, never followed.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace zorit::test {

// Relative generic path -> "dir", "file:<bytes>", "link:<target>" or "other". A missing root
// gives an empty map.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

}  // namespace zorit::test
