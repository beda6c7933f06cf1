// The characters Windows names cannot hold, and how a Windows name may not end. Win32 refuses a
// name holding < > : " / \ | ? * or a control character (U+0000 to U+001F), and drops the dots
// and spaces a name ends in, so that a name ending in either is created under another name.
// Disc entry names, and on Windows the destinations typed for an import, are held to these
// rules, in narrow and wide text.
#pragma once

#include <string_view>
#include <type_traits>

namespace zorit {

// Whether a Windows name cannot hold the character `c`. Every other character, non-ASCII
// included, is taken.
template <class Char>
constexpr bool is_forbidden_in_windows_name(Char c) noexcept {
  const auto code = static_cast<std::make_unsigned_t<Char>>(c);
  if (code < 0x20) {
    return true;
  }
  constexpr std::string_view forbidden = "<>:\"/\\|?*";
  return code < 0x80 && forbidden.find(static_cast<char>(code)) != std::string_view::npos;
}

// Whether the name `name` ends in a dot or a space, which Win32 would drop.
template <class Char>
constexpr bool ends_in_dot_or_space(std::basic_string_view<Char> name) noexcept {
  return !name.empty() && (name.back() == Char('.') || name.back() == Char(' '));
}

// The name `name` as Win32 takes it: without the dots and spaces it ends in.
template <class Char>
constexpr std::basic_string_view<Char> without_trailing_dots_and_spaces(
    std::basic_string_view<Char> name) noexcept {
  while (ends_in_dot_or_space(name)) {
    name.remove_suffix(1);
  }
  return name;
}

}  // namespace zorit
