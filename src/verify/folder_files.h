// Proof that a game folder holds every file of one accepted disc's list: each listed path
// leads, through no link, to a regular file whose SHA-256 is the listed one. Files the lists do
// not name (settings, saves) are allowed. It reads every listed file whole, in chunks of the
// copy's size (disc/chunk_size.h), several at once on threads beside the caller, so it reports
// its progress; it prints nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "verify/disc_file_lists.h"

namespace zorit {

// Optional progress callbacks; each may be empty. They are called one at a time, from the
// caller's thread or a reading one.
struct folder_progress {
  // Called with a file's path relative to the folder before it is read.
  std::function<void(const std::filesystem::path& relative)> file_started;
  // Called with (bytes_done, bytes_total) before each file and after each chunk read.
  std::function<void(std::uint64_t bytes_done, std::uint64_t bytes_total)> progress;
};

// How many files are read at once: one for each processor, up to 16, since a file's digest is
// one sequence of hashing and a thread reading from the disk leaves its processor idle while
// it waits.
std::size_t folder_readers();

// Returns when the folder matches any one list (nothing to prove without lists). Otherwise
// raises "Game file does not match the accepted disc" naming, relative to the folder, the first
// file in path order that is missing, not a regular file, reached through a link or different,
// against the list it differs least from (the first of equals). A file that cannot be read
// raises the "read" file_system_error naming it. The files are read by `readers` threads (the
// caller reads when none can start), in the order the lists are compared in, which the result
// follows whatever finishes first.
void verify_folder_files(const std::filesystem::path& folder, disc_file_lists lists,
                         const folder_progress& progress = {},
                         std::size_t readers = folder_readers());

}  // namespace zorit
