#include "platform/reparse_point_windows.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/errors.h"
#include "platform/fault_seam.h"
#include "platform/handles_windows.h"
#include "platform/native_handle.h"

namespace zorit::platform {
namespace {

// IO_REPARSE_TAG_CLOUD and IO_REPARSE_TAG_CLOUD_1 to _CLOUD_F: the cloud-files tags differ only
// in the four bits this mask clears.
constexpr std::uint32_t cloud_tag_mask = 0xFFFF0FFF;
constexpr std::uint32_t cloud_tag = 0x9000001A;
// The other tags of synced or tiered storage, none a name surrogate: what they hold may be
// uploaded, or made online-only, as a cloud-files placeholder's may.
constexpr std::uint32_t synced_tags[] = {
    0x80000021,  // IO_REPARSE_TAG_ONEDRIVE: OneDrive's own
    0x80000015,  // IO_REPARSE_TAG_FILE_PLACEHOLDER: the Windows 8.1 shell's OneDrive placeholders
    0x8000001E,  // IO_REPARSE_TAG_STORAGE_SYNC: a file Azure File Sync tiers to the cloud
    0x90000027,  // IO_REPARSE_TAG_STORAGE_SYNC_FOLDER: a folder Azure File Sync tiers
};
// IsReparseTagNameSurrogate: the entry stands for another name.
constexpr std::uint32_t name_surrogate_bit = 0x20000000;

// RtlSetThreadPlaceholderCompatibilityMode (Windows 10 1709 and later; mingw-w64 may not declare
// it), looked up once; null where ntdll lacks it. It answers the thread's previous mode, or a
// negative value when it could not set one.
using placeholder_mode_function = CHAR(NTAPI*)(CHAR);
placeholder_mode_function set_thread_placeholder_mode() {
  static const placeholder_mode_function function = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll == nullptr
               ? nullptr
               : reinterpret_cast<placeholder_mode_function>(reinterpret_cast<void*>(
                     ::GetProcAddress(ntdll, "RtlSetThreadPlaceholderCompatibilityMode")));
  }();
  return function;
}

constexpr CHAR expose_placeholders_mode = 2;  // PHCM_EXPOSE_PLACEHOLDERS

// Windows hides a cloud-files placeholder's reparse point from every program but sync engines,
// system programs and threads that ask to see it: to anyone else OneDrive's Desktop is a plain
// folder. While this exists, the calling thread asks, and then gets back the mode it had, so that
// no open elsewhere (the tool's own new files among them) sees placeholders otherwise than
// Windows shows them to any program. Per thread and only this long: a process-wide mode would
// change every later open inside a synced folder. The sync-root query of the cloud files API
// (CfGetSyncRootInfoByPath) is not used instead: it would be a second examination of each
// component beside the tag that tells links apart already, through cldapi.dll, which older
// Windows and wine lack; and the sync root is a placeholder itself. Windows before 1709 has
// neither placeholders nor the mode: there is nothing to ask for.
class placeholders_exposed {
 public:
  explicit placeholders_exposed(const std::wstring& path) : path_(path) {
    if (seam().answer(seam_call::expose_placeholders, path_)) {
      return;
    }
    asked_ = true;
    if (const placeholder_mode_function set = set_thread_placeholder_mode()) {
      previous_ = static_cast<signed char>(set(expose_placeholders_mode));
    }
  }
  ~placeholders_exposed() {
    if (!asked_ || seam().answer(seam_call::restore_placeholders, path_)) {
      return;
    }
    if (const placeholder_mode_function set = set_thread_placeholder_mode();
        set && previous_ >= 0) {
      set(static_cast<CHAR>(previous_));
    }
  }
  placeholders_exposed(const placeholders_exposed&) = delete;
  placeholders_exposed& operator=(const placeholders_exposed&) = delete;

 private:
  const std::wstring& path_;
  bool asked_ = false;
  signed char previous_ = -1;  // none to give back
};

// The entry's attributes and tag as the system reports them, or as the fault seam says.
reparse_class classify(FILE_ATTRIBUTE_TAG_INFO info, const std::wstring& path) {
  if (const std::optional<std::uint32_t> tag = seam().reparse_tag(path)) {
    info.FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    info.ReparseTag = *tag;
  }
  return classify_reparse_point(info.FileAttributes, info.ReparseTag);
}

}  // namespace

reparse_class classify_reparse_point(std::uint32_t attributes, std::uint32_t tag) noexcept {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return reparse_class::plain;
  }
  if (tag == 0 || (tag & name_surrogate_bit) != 0) {
    return reparse_class::link;
  }
  if ((tag & cloud_tag_mask) == cloud_tag ||
      std::ranges::find(synced_tags, tag) != std::end(synced_tags)) {
    return reparse_class::cloud;
  }
  return reparse_class::plain;
}

reparse_class reparse_class_of(std::intptr_t handle, const std::wstring& path,
                               std::error_code& error) {
  error.clear();
  const placeholders_exposed exposed(path);
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (::GetFileInformationByHandleEx(handle_of(handle), FileAttributeTagInfo, &info, sizeof info) ==
      0) {
    error = last_error();
    return reparse_class::link;
  }
  return classify(info, path);
}

reparse_class reparse_class_at(const std::wstring& path, std::error_code& error) {
  error.clear();
  const placeholders_exposed exposed(path);
  // Most entries are no reparse point, and their attributes come from the path alone
  // (GetFileAttributesW never follows one). A reparse point's tag comes from its directory
  // entry: opening it would follow it where FILE_FLAG_OPEN_REPARSE_POINT is ignored (wine).
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = last_error();
    return reparse_class::link;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return classify({attributes, 0}, path);
  }
  WIN32_FIND_DATAW entry{};
  const HANDLE search =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    ::FindClose(search);
    return classify({attributes | entry.dwFileAttributes, entry.dwReserved0}, path);
  }
  // A volume's root is no entry of a folder, and no search finds it: its tag comes through a
  // handle. One that shows no reparse point where the path shows one holds what the reparse
  // point leads to (wine), and the tag stays unknown.
  const native_handle opened = owned(open_entry(path, FILE_READ_ATTRIBUTES, share_all));
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!opened || ::GetFileInformationByHandleEx(handle_of(opened), FileAttributeTagInfo, &info,
                                                sizeof info) == 0) {
    error = last_error();
    return reparse_class::link;
  }
  const DWORD tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.ReparseTag : 0;
  return classify({attributes, tag}, path);
}

}  // namespace zorit::platform
