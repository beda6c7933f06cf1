#include "platform/entry_removal_windows.h"

#include <windows.h>

#include "platform/errors.h"
#include "platform/handles_windows.h"

namespace zorit::platform {
namespace {

// FileDispositionInfoEx and its flags (Windows 10 1809 and later), which the headers declare only
// for a newer target than the tool's; the values are part of the system's interface.
constexpr auto file_disposition_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct file_disposition_info_ex_data {
  DWORD flags;
};
constexpr DWORD disposition_delete = 0x1;
constexpr DWORD disposition_posix_semantics = 0x2;
constexpr DWORD disposition_ignore_readonly_attribute = 0x10;

bool is_system_code(const std::error_code& error) {
  return error.category() == std::system_category();
}

bool worth_a_retry(std::uint32_t error) noexcept {
  switch (error) {
    case ERROR_SHARING_VIOLATION:  // 32: opened by someone who does not share deletion
    case ERROR_ACCESS_DENIED:      // 5: among others, an entry whose deletion is pending
    case ERROR_DELETE_PENDING:     // 303
    case ERROR_DIR_NOT_EMPTY:      // 145: entries deleted but still held open by someone
      return true;
    default:
      return false;
  }
}

}  // namespace

bool posix_deletion_refused(std::uint32_t error) noexcept {
  switch (error) {
    case ERROR_INVALID_PARAMETER:  // 87: a system or file system without POSIX deletion
    case ERROR_INVALID_FUNCTION:   // 1
    case ERROR_NOT_SUPPORTED:      // 50
      return true;
    default:
      return false;
  }
}

std::error_code removal_patience::retry(const std::function<std::error_code()>& attempt) {
  return while_held(hold_, attempt, [](const std::error_code& error) {
    return is_system_code(error) && worth_a_retry(static_cast<std::uint32_t>(error.value()));
  });
}

std::intptr_t open_for_removal(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                               removal_patience& patience, std::error_code& error) {
  HANDLE entry = INVALID_HANDLE_VALUE;
  error = patience.retry([&] {
    entry = open_entry(path, access, share);
    return entry != INVALID_HANDLE_VALUE ? std::error_code{} : last_error();
  });
  return reinterpret_cast<std::intptr_t>(entry);
}

void delete_entry(std::intptr_t handle, removal_patience& patience, std::error_code& error) {
  const HANDLE entry = handle_of(handle);
  bool posix_refused = false;
  error = patience.retry([&] {
    if (!posix_refused) {
      file_disposition_info_ex_data disposition{disposition_delete | disposition_posix_semantics |
                                                disposition_ignore_readonly_attribute};
      if (::SetFileInformationByHandle(entry, file_disposition_info_ex, &disposition,
                                       sizeof disposition) != 0) {
        return std::error_code{};
      }
      posix_refused = posix_deletion_refused(::GetLastError());
      if (!posix_refused) {
        return last_error();
      }
    }
    return delete_on_close(entry) ? std::error_code{} : last_error();
  });
}

}  // namespace zorit::platform
