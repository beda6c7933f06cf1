#include <windows.h>

#include <string>
#include <utility>

#include "platform/errors.h"
#include "platform/fault_seam.h"
#include "platform/handles_windows.h"
#include "platform/hold_patience.h"
#include "platform/owners_windows.h"
#include "platform/run_marker.h"
#include "platform/system_path_windows.h"

namespace zorit::platform {
namespace {

// The marker's handle reads (its owner too: GENERIC_READ holds READ_CONTROL), writes and may
// delete it, and shares only reading: while it is open, nobody else can open it to write or
// delete it, which is how another run tells it live.
constexpr ACCESS_MASK marker_access = GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE;

// Opens or creates `name` in the folder open as `folder`, relative to that handle.
native_handle open_marker(const folder_handle& folder, const std::filesystem::path& name,
                          ULONG disposition, DWORD& failure) {
  return owned(open_below(handle_of(folder.native()), name, marker_access, FILE_SHARE_READ,
                          disposition, FILE_NON_DIRECTORY_FILE, failure));
}

// Opens the existing marker `name`, trying again under the hold policy while another program (a
// virus scanner, the search indexer, a sync client) holds it without sharing what the marker's
// handle needs: errc::held_by_another_program once the policy's time is spent.
native_handle open_marker_waiting(const folder_handle& folder, const std::filesystem::path& name,
                                  std::error_code& error) {
  hold_patience patience;
  native_handle file;
  error = while_held(
      patience,
      [&] {
        std::error_code code = seam().answer(seam_call::open_marker, folder.system_path() / name);
        if (!code) {
          DWORD failure = 0;
          file = open_marker(folder, name, FILE_OPEN, failure);
          if (!file) {
            code = windows_code(failure);
          }
        }
        return code;
      },
      [](const std::error_code& code) { return code == windows_code(ERROR_SHARING_VIOLATION); });
  return file;
}

}  // namespace

run_marker run_marker::create(const folder_handle& folder, const std::filesystem::path& name,
                              std::string_view content, std::error_code& error) {
  error.clear();
  DWORD failure = 0;
  native_handle file = open_marker(folder, name, FILE_CREATE, failure);
  if (!file) {
    error =
        name_taken(failure) ? std::make_error_code(std::errc::file_exists) : windows_code(failure);
    return {};
  }
  DWORD written = 0;
  if (::WriteFile(handle_of(file), content.data(), static_cast<DWORD>(content.size()), &written,
                  nullptr) == 0 ||
      written != content.size() || ::FlushFileBuffers(handle_of(file)) == 0) {
    error = last_error();
    return {};
  }
  return run_marker(std::move(file));
}

run_marker::claim run_marker::examine(const folder_handle& folder,
                                      const std::filesystem::path& name, std::string_view content,
                                      run_marker& taken, std::error_code& error) {
  error.clear();
  std::error_code refused;
  // A marker that stays held past the hold policy is a live run's.
  native_handle file = open_marker_waiting(folder, name, refused);
  if (!file) {
    if (refused == errc::held_by_another_program) {
      return claim::live;
    }
    if (refused == windows_code(ERROR_FILE_NOT_FOUND) ||
        refused == windows_code(ERROR_PATH_NOT_FOUND)) {
      return claim::absent;
    }
    // A folder, or anything else that cannot be opened as a file: not a marker.
    return claim::foreign;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle_of(file), &info) == 0) {
    error = last_error();
    return claim::foreign;
  }
  const std::wstring path = folder.system_path().native() + L"\\" + name.native();
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      path_shows_link(path) || !owned_by_caller(handle_of(file), path)) {
    return claim::foreign;
  }
  std::string held(content.size() + 1, '\0');
  DWORD got = 0;
  if (::ReadFile(handle_of(file), held.data(), static_cast<DWORD>(held.size()), &got, nullptr) ==
      0) {
    error = last_error();
    return claim::foreign;
  }
  held.resize(got);
  return stale_if_holding(std::move(file), held, content, taken);
}

void run_marker::remove(const folder_handle& folder, const std::filesystem::path& name,
                        std::error_code& error) {
  error.clear();
  if (!handle_) {
    handle_ = open_marker_waiting(folder, name, error);
    if (!handle_) {
      if (error == windows_code(ERROR_FILE_NOT_FOUND)) {
        error.clear();
      }
      return;
    }
  }
  if (!delete_on_close(handle_of(handle_))) {
    error = last_error();
  }
  handle_.reset();
}

void run_marker::let_go_before_rename() noexcept {
  handle_.reset();
}

}  // namespace zorit::platform
