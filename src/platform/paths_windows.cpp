// Windows spells an absolute path in several ways: "C:\dir", "\\server\share\dir",
// "\\?\C:\dir" and "\\?\UNC\server\share\dir". The standard library of this toolchain knows
// only the first, so every path the user types is made absolute here, with GetFullPathNameW,
// and cut at its root here; and every Win32 call receives the extended-length form, which has
// no length limit and takes each name literally.
#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/device_names.h"
#include "base/name_characters.h"
#include "platform/errors.h"
#include "platform/handles_windows.h"
#include "platform/native_handle.h"
#include "platform/paths.h"
#include "platform/system_path_windows.h"

namespace zorit::platform {
namespace {

constexpr std::wstring_view extended_prefix = L"\\\\?\\";
constexpr std::wstring_view extended_unc_prefix = L"\\\\?\\UNC\\";

bool is_separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool is_drive_letter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// "X:" followed by a separator at `at`.
bool has_drive_root_at(std::wstring_view path, std::size_t at) {
  return path.size() >= at + 3 && is_drive_letter(path[at]) && path[at + 1] == L':' &&
         is_separator(path[at + 2]);
}

bool is_extended(std::wstring_view path) {
  return path.starts_with(extended_prefix);
}

// "\\.\", "//./", "//?/" and their mixed spellings: the Win32 device namespace. (Only "\\?\"
// spelled with backslashes is the extended-length prefix.)
bool is_device_namespace(std::wstring_view path) {
  return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) &&
         (path[2] == L'.' || path[2] == L'?') && is_separator(path[3]) && !is_extended(path);
}

// The NT namespace spelled "\??\", which Win32 passes through without normalising.
bool is_nt_namespace(std::wstring_view path) {
  return path.starts_with(L"\\??\\");
}

// "\\server\share": two separators, then a name that is not a device namespace marker.
bool is_unc(std::wstring_view path) {
  return path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
         !is_separator(path[2]) && !is_device_namespace(path) && !is_extended(path);
}

// The position just past the next separator at or after `from` (the whole length if none).
std::size_t past_component(std::wstring_view path, std::size_t from) {
  const std::size_t separator = path.find_first_of(L"\\/", from);
  return separator == std::wstring_view::npos ? path.size() : separator + 1;
}

// How many leading characters of an absolute path form its root, separator included.
std::size_t root_length(std::wstring_view path) {
  if (path.starts_with(extended_unc_prefix)) {
    return past_component(path, past_component(path, extended_unc_prefix.size()));
  }
  if (is_extended(path)) {
    if (has_drive_root_at(path, extended_prefix.size())) {
      return extended_prefix.size() + 3;
    }
    return past_component(path, extended_prefix.size());  // "\\?\Volume{...}\"
  }
  if (is_unc(path)) {
    return past_component(path, past_component(path, 2));
  }
  if (has_drive_root_at(path, 0)) {
    return 3;
  }
  return 0;
}

std::wstring full_path_name(const std::wstring& path, DWORD& failure) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) {
      failure = ::GetLastError();
      return {};
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);
  }
}

// Where the last name of a typed path starts.
std::size_t last_name_at(const std::wstring& typed) {
  std::size_t cut = typed.find_last_of(L"\\/");
  cut = cut == std::wstring::npos ? 0 : cut + 1;
  if (cut == 0 && typed.size() >= 2 && is_drive_letter(typed[0]) && typed[1] == L':') {
    cut = 2;  // "C:con.iso", relative to drive C's current folder
  }
  return cut;
}

// Older Windows (and wine) turn a last name such as "con.iso" into the device "\\.\con";
// Windows 11 opens the file of that name, and so does the tool everywhere. A bare device name
// ("NUL", "CON") stays the device on every version.
bool names_a_file_not_a_device(const std::wstring& typed) {
  const std::wstring_view name = std::wstring_view(typed).substr(last_name_at(typed));
  return without_trailing_dots_and_spaces(name).find(L'.') != std::wstring_view::npos;
}

// The file meant by a typed path whose last name GetFullPathNameW took for a device: the
// folder part made absolute, and the name appended as Win32 would spell it.
std::wstring full_path_of_device_name(const std::wstring& typed, DWORD& failure) {
  const std::size_t cut = last_name_at(typed);
  const std::wstring_view name =
      without_trailing_dots_and_spaces(std::wstring_view(typed).substr(cut));
  const std::wstring folder = cut == 0 ? std::wstring(L".") : typed.substr(0, cut);
  std::wstring full = full_path_name(folder, failure);
  if (full.empty()) {
    return {};
  }
  if (!is_separator(full.back())) {
    full += L'\\';
  }
  full.append(name);
  return full;
}

// The names of a typed path below its root ("." and ".." included, empty ones left out).
std::vector<std::wstring_view> typed_names(std::wstring_view typed) {
  std::size_t start = 0;
  if (is_extended(typed) || is_unc(typed)) {
    start = root_length(typed);
  } else if (typed.size() >= 2 && is_drive_letter(typed[0]) && typed[1] == L':') {
    start = 2;
  }
  std::vector<std::wstring_view> names;
  while (start < typed.size()) {
    std::size_t end = start;
    while (end < typed.size() && !is_separator(typed[end])) {
      ++end;
    }
    if (end > start) {
      names.push_back(typed.substr(start, end - start));
    }
    start = end + 1;
  }
  return names;
}

}  // namespace

std::filesystem::path absolute_path(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  const std::wstring& typed = path.native();
  std::wstring full;
  if (is_extended(typed)) {
    full = typed;  // taken literally, as Win32 takes it
  } else {
    DWORD failure = ERROR_INVALID_NAME;
    if (!typed.empty()) {
      full = full_path_name(typed, failure);
      if (is_device_namespace(full) && !is_device_namespace(typed) &&
          names_a_file_not_a_device(typed)) {
        full = full_path_of_device_name(typed, failure);
      }
    }
    if (full.empty()) {
      error = system_error_code(static_cast<int>(failure));
      return {};
    }
  }
  const std::size_t root = root_length(full);
  while (full.size() > root && full.size() > 1 && is_separator(full.back())) {
    full.pop_back();
  }
  return full;
}

std::filesystem::path rooted_path::leading(std::size_t count) const {
  std::wstring path = root.native();
  for (std::size_t i = 0; i < count && i < names.size(); ++i) {
    if (!path.empty() && !is_separator(path.back())) {
      path += L'\\';
    }
    path += names[i].native();
  }
  return path;
}

rooted_path split_absolute(const std::filesystem::path& absolute) {
  const std::wstring& whole = absolute.native();
  const std::size_t root = root_length(whole);
  rooted_path split{whole.substr(0, root), {}};
  for (std::size_t start = root; start < whole.size();) {
    const std::size_t end = std::min(whole.find(L'\\', start), whole.size());
    if (end > start) {
      split.names.emplace_back(whole.substr(start, end - start));
    }
    start = end + 1;
  }
  return split;
}

std::wstring system_path(const std::filesystem::path& path) {
  const std::wstring& typed = path.native();
  if (typed.empty() || is_extended(typed) || is_device_namespace(typed) || is_nt_namespace(typed)) {
    return typed;
  }
  std::error_code error;
  const std::wstring full = absolute_path(path, error).native();
  if (error) {
    return typed;  // the system reports what it makes of it
  }
  if (is_unc(full)) {
    return std::wstring(extended_unc_prefix) + full.substr(2);
  }
  if (has_drive_root_at(full, 0)) {
    return std::wstring(extended_prefix) + full;
  }
  return full;
}

std::wstring child_path(const std::wstring& folder, const std::filesystem::path& name) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\') {
    path += L'\\';
  }
  return path + name.native();
}

namespace {

// Where the link at `path` finally leads, in the spelling of `like` (with or without the
// extended-length prefix). Sets `error` when it cannot be told.
std::wstring final_path_of(const std::filesystem::path& path, const std::wstring& like,
                           std::error_code& error) {
  const native_handle file = open_following_links(path);
  if (!file) {
    error = last_error();
    return {};
  }
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD length = 0;
  for (;;) {
    length = ::GetFinalPathNameByHandleW(handle_of(file), final_path.data(),
                                         static_cast<DWORD>(final_path.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length < final_path.size()) {
      break;
    }
    final_path.resize(length);
  }
  if (length == 0) {
    error = last_error();
    return {};
  }
  final_path.resize(length);
  // The system answers in the extended-length form; it is shown the way it was asked.
  if (!is_extended(like)) {
    if (final_path.starts_with(extended_unc_prefix)) {
      final_path = L"\\\\" + final_path.substr(extended_unc_prefix.size());
    } else if (is_extended(final_path)) {
      final_path = final_path.substr(extended_prefix.size());
    }
  }
  return final_path;
}

}  // namespace

std::filesystem::path resolved_path(const std::filesystem::path& absolute, std::error_code& error) {
  error.clear();
  // Only links are resolved. Names ignore letter case here, so a name as typed is that entry's
  // name; and a drive letter names its folder whatever stands behind it (subst, a mapped
  // network drive), so the root stays as it is.
  const rooted_path split = split_absolute(absolute);
  for (std::size_t count = 1; count <= split.names.size(); ++count) {
    const std::filesystem::path leading = split.leading(count);
    const DWORD attributes = ::GetFileAttributesW(system_path(leading).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const std::error_code failure = last_error();
      if (is_not_found(failure)) {
        break;  // the rest does not exist: it stays as given
      }
      error = failure;
      return {};
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      rooted_path resolved = split_absolute(final_path_of(leading, absolute.native(), error));
      if (error) {
        return {};
      }
      resolved.names.insert(resolved.names.end(), split.names.begin() + count, split.names.end());
      return resolved.leading(resolved.names.size());
    }
  }
  return absolute;
}

destination_form classify_destination(const std::filesystem::path& typed) {
  const std::wstring_view path = typed.native();
  if (is_device_namespace(path) || is_nt_namespace(path) ||
      (is_extended(path) && !path.starts_with(extended_unc_prefix) &&
       !has_drive_root_at(path, extended_prefix.size()))) {
    return destination_form::device_path;
  }
  const std::vector<std::wstring_view> names = typed_names(path);
  for (const std::wstring_view name : names) {
    // The separators split the names, and the drive's "X:" is no name, so neither is refused.
    if (std::any_of(name.begin(), name.end(), is_forbidden_in_windows_name<wchar_t>)) {
      return destination_form::forbidden_character;
    }
  }
  for (const std::wstring_view name : names) {
    if (is_reserved_device_name(name)) {
      return destination_form::reserved_name;
    }
  }
  for (const std::wstring_view name : names) {
    if (name != L"." && name != L".." && ends_in_dot_or_space(name)) {
      return destination_form::trailing_dot_or_space;
    }
  }
  return destination_form::usable;
}

}  // namespace zorit::platform
