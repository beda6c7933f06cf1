#include "platform/reparse_point_windows.h"

#include <windows.h>

#include <utility>

#include "platform/errors.h"
#include "platform/handles_windows.h"
#include "platform/native_handle.h"

namespace zorit::platform {
namespace {

// IO_REPARSE_TAG_CLOUD and IO_REPARSE_TAG_CLOUD_1 to _CLOUD_F: the cloud-files tags differ only
// in the four bits this mask clears.
constexpr std::uint32_t cloud_tag_mask = 0xFFFF0FFF;
constexpr std::uint32_t cloud_tag = 0x9000001A;
// IsReparseTagNameSurrogate: the entry stands for another name.
constexpr std::uint32_t name_surrogate_bit = 0x20000000;

std::function<std::optional<std::uint32_t>(const std::wstring&)>& reparse_tag_hook() {
  static std::function<std::optional<std::uint32_t>(const std::wstring&)> hook;
  return hook;
}

// The entry's attributes and tag as the system reports them, or as the test seam says.
reparse_class classify(FILE_ATTRIBUTE_TAG_INFO info, const std::wstring& path) {
  if (const auto& hook = reparse_tag_hook()) {
    if (const std::optional<std::uint32_t> tag = hook(path)) {
      info.FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      info.ReparseTag = *tag;
    }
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
  if ((tag & cloud_tag_mask) == cloud_tag) {
    return reparse_class::cloud;
  }
  return reparse_class::plain;
}

reparse_class reparse_class_of(std::intptr_t handle, const std::wstring& path,
                               std::error_code& error) {
  error.clear();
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

void set_reparse_tag_hook(std::function<std::optional<std::uint32_t>(const std::wstring&)> hook) {
  reparse_tag_hook() = std::move(hook);
}

}  // namespace zorit::platform
