// Locale-free ASCII text helpers shared by every layer: disc names, Windows names and system
// messages fold letter case and drop trailing white space the same way everywhere, whatever
// the user's locale, for both narrow and wide text.
#pragma once

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace zorit {

// `c` with A-Z turned into a-z; every other character, non-ASCII included, unchanged.
template <class Char>
constexpr Char ascii_lower(Char c) noexcept {
  return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

// Whether `a` and `b` are equal once A-Z are folded to a-z.
template <class Char>
constexpr bool equal_ignoring_ascii_case(
    std::basic_string_view<Char> a, std::type_identity_t<std::basic_string_view<Char>> b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](Char x, Char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// `text` without its trailing spaces, tabs, carriage returns and line feeds.
template <class Char>
constexpr std::basic_string_view<Char> trim_trailing_whitespace(
    std::basic_string_view<Char> text) noexcept {
  while (!text.empty() && (text.back() == Char(' ') || text.back() == Char('\t') ||
                           text.back() == Char('\r') || text.back() == Char('\n'))) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace zorit
