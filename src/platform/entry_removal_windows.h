// For the Windows units of the platform layer only: deleting one entry of a folder tree in a way
// that outlasts the programs that open new files for a moment (virus scanners, the search
// indexer, sync clients). The entry is deleted with POSIX semantics where the file system has
// them (its name goes at once, even while someone else holds it open), otherwise in the classic
// way; an entry held by someone else is tried again under the hold policy (hold_patience.h), for
// up to a minute in all per removal, before the failure is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

#include "platform/hold_patience.h"

namespace zorit::platform {

// Whether `error`, the answer to a deletion with POSIX semantics, means that the system or the
// file system does not offer it (the classic deletion is then used).
bool posix_deletion_refused(std::uint32_t error) noexcept;

// The waiting budget of one removal, shared by all its steps.
class removal_patience {
 public:
  // Runs `attempt` until it succeeds or fails for another reason than a passing holder, under the
  // hold policy (while_held). Taken for a passing holder: a sharing violation, access denied
  // (which is how a delete-pending entry answers), a delete pending, and a folder not yet empty
  // (its entries may still be pending deletion). errc::held_by_another_program once the
  // removal's time is spent.
  std::error_code retry(const std::function<std::error_code()>& attempt);

 private:
  hold_patience hold_;
};

// Opens the entry at the system path `path` itself (never what a reparse point leads to) with
// `access` and `share`, trying again while others hold it. An invalid handle on failure, with
// `error` set.
std::intptr_t open_for_removal(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                               removal_patience& patience, std::error_code& error);

// Deletes the entry open as `handle` (opened with DELETE access): its name goes when the handle
// closes, or at once with POSIX semantics. Read-only files are deleted too. Tries again while
// others hold it or, for a folder, while its deleted entries are still pending.
void delete_entry(std::intptr_t handle, removal_patience& patience, std::error_code& error);

}  // namespace zorit::platform
