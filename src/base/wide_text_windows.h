// For the Windows units only: the tool's text is UTF-8 inside, and Windows speaks wide
// characters (UTF-16). These convert between the two, losing no character silently.
#pragma once

#include <string>
#include <string_view>

namespace zorit {

// UTF-8 text as wide characters; a malformed sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

// Wide text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

}  // namespace zorit
