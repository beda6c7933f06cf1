// For the Windows units of the platform layer (and their tests): whether a file is the caller's,
// told by its owner, as owners_posix.h tells it on POSIX. A file is the caller's when its owner is
// the caller's user or the default owner its token gives what it makes (an elevated
// administrator's new files belong to BUILTIN\Administrators, not to the user), or when its volume
// keeps no owners that could prove anything.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace zorit::platform {

// The two owners this process gives what it makes, as SIDs in their text form ("S-1-5-32-544"):
// its token's user and its token's default owner (TokenUser, TokenOwner). Empty texts where the
// token cannot be read.
struct caller_owners {
  std::string user;
  std::string default_owner;
};
caller_owners owners_of_caller();

// Whether the file open as `file` (with READ_CONTROL), at the system path `path`, is the caller's.
// An owner that cannot be read proves nothing: false. A volume that keeps no owners (FAT, exFAT:
// no FILE_PERSISTENT_ACLS) or a network share (whose owners are the server's accounts) cannot tell
// a file of the caller's from anyone's: true, as on POSIX. Asks the fault seam first
// (seam_call::read_owner, then file_owner).
bool owned_by_caller(HANDLE file, const std::filesystem::path& path);

}  // namespace zorit::platform
