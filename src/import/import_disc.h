// The import: verifies the disc, creates a new destination folder, copies every disc file
// under its disc path, verifies the copy, and after any failure past the folder's creation
// removes that folder again, only if it is still the one this run created.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "verify/expected_executable.h"

namespace zorit {

// Called with (bytes_done, bytes_total) before each file and after each chunk written;
// returning false cancels the import. May be empty.
using import_progress = std::function<bool(std::uint64_t bytes_done, std::uint64_t bytes_total)>;

void import_disc(const std::filesystem::path& image_path, const std::filesystem::path& destination,
                 const import_progress& progress,
                 const executable_identity& expected = accepted_executable());

}  // namespace zorit
