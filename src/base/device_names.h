// The names Windows keeps for its devices: CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM or LPT
// with a digit 1-9 (or the superscripts ¹²³ that Windows also takes), in any letter case. Win32
// opens the device for such a name whatever extension follows, so a file of that name cannot be
// opened by its name. Disc entry names and import destinations are held to this one rule.
#pragma once

#include <algorithm>
#include <string_view>

#include "base/ascii.h"

namespace zorit {

// Whether the name `name` (one path component) names a Windows device: its stem, cut at the
// first "." or ":" and without trailing spaces, is one of the names above.
template <class Char>
constexpr bool is_reserved_device_name(std::basic_string_view<Char> name) noexcept {
  std::basic_string_view<Char> stem =
      name.substr(0, std::min(name.find(Char('.')), name.find(Char(':'))));
  while (!stem.empty() && stem.back() == Char(' ')) {
    stem.remove_suffix(1);
  }
  constexpr std::string_view devices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  const auto is = [](std::basic_string_view<Char> text, std::string_view device) {
    return text.size() == device.size() &&
           std::equal(text.begin(), text.end(), device.begin(),
                      [](Char x, char y) { return ascii_lower(x) == Char(y); });
  };
  for (const std::string_view device : devices) {
    if (is(stem, device)) {
      return true;
    }
  }
  if (stem.size() != 4 || !(is(stem.substr(0, 3), "com") || is(stem.substr(0, 3), "lpt"))) {
    return false;
  }
  const Char digit = stem[3];
  if (digit >= Char('1') && digit <= Char('9')) {
    return true;
  }
  // The superscripts are single characters only in wide text.
  if constexpr (sizeof(Char) > 1) {
    return digit == Char(0xB9) || digit == Char(0xB2) || digit == Char(0xB3);
  }
  return false;
}

}  // namespace zorit
