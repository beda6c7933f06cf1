#include <windows.h>
#include <winternl.h>

#include <utility>

#include "platform/errors.h"
#include "platform/handles_windows.h"
#include "platform/new_file.h"

namespace zorit::platform {
namespace {

// NtFlushBuffersFileEx (Windows 8 and later), looked up once; null where ntdll lacks it.
using flush_ex_function = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PIO_STATUS_BLOCK);
flush_ex_function flush_ex() {
  static const flush_ex_function function = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll == nullptr ? nullptr
                            : reinterpret_cast<flush_ex_function>(reinterpret_cast<void*>(
                                  ::GetProcAddress(ntdll, "NtFlushBuffersFileEx")));
  }();
  return function;
}

}  // namespace

// Every write goes through the cache, whose lazy writer starts on its own: there is nothing to
// hint.
bool new_file::goes_direct(std::span<const std::uint8_t>) noexcept {
  return false;
}
bool new_file::direct_refused(const std::error_code&) noexcept {
  return false;
}
void new_file::appended(std::size_t length) noexcept {
  size_ += length;
}

void new_file::close(std::error_code& error) {
  if (handle_) {
    const HANDLE handle = handle_of(handle_);
    // The data goes to the device now without waiting for the device's own cache, which one
    // full flush empties at the end; where that is refused (wine), the file is flushed fully.
    constexpr ULONG flush_flags_no_sync = 0x2;
    IO_STATUS_BLOCK status_block{};
    const flush_ex_function flush = flush_ex();
    if ((flush == nullptr ||
         !NT_SUCCESS(flush(handle, flush_flags_no_sync, nullptr, 0, &status_block))) &&
        ::FlushFileBuffers(handle) == 0) {
      error = last_error();
      handle_.reset();
      return;
    }
  }
  handle_.close(error);
}

new_file create_file(const folder_handle& parent, const std::filesystem::path& name,
                     std::error_code& error) {
  DWORD failure = 0;
  native_handle file =
      owned(open_below(handle_of(parent.native()), name, GENERIC_WRITE, FILE_SHARE_READ,
                       FILE_CREATE, FILE_NON_DIRECTORY_FILE, failure));
  error = file                  ? std::error_code()
          : name_taken(failure) ? std::make_error_code(std::errc::file_exists)
                                : windows_code(failure);
  return new_file(std::move(file));
}

}  // namespace zorit::platform
