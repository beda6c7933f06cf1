// For the Windows units of the platform layer only: deleting one entry of a folder tree in a way
// that outlasts the programs that open new files for a moment (virus scanners, the search
// indexer, sync clients). The entry is deleted with POSIX semantics where the file system has
// them (its name goes at once, even while someone else holds it open), otherwise in the classic
// way; an entry held by someone else is tried again under the hold policy (hold_patience.h), for
// up to a minute in all per removal, before the failure is reported.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "platform/hold_patience.h"

namespace zorit::platform {

// The pause before trying again after the system error `error`, when `waited` has been spent
// waiting so far in this removal: the hold policy's (hold_pause), or nothing when the failure is
// to be reported at once (it is no sign of a passing holder, or the time is used up). Retried: a
// sharing violation, access denied (which is how a delete-pending entry answers), a delete
// pending, and a folder not yet empty (its entries may still be pending deletion).
std::optional<std::chrono::milliseconds> removal_retry_pause(
    std::uint32_t error, std::chrono::milliseconds waited) noexcept;

// Whether `error`, the answer to a deletion with POSIX semantics, means that the system or the
// file system does not offer it (the classic deletion is then used).
bool posix_deletion_refused(std::uint32_t error) noexcept;

// The waiting budget of one removal.
class removal_patience {
 public:
  // Waits before the next try when `error` is worth one, and says whether to try again.
  bool wait_after(const std::error_code& error);
  // Whether the policy's time was spent on an entry someone held: the removal then reports
  // errc::held_by_another_program rather than the holder's last answer.
  bool spent() const noexcept { return spent_; }

 private:
  hold_patience hold_;
  bool spent_ = false;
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
