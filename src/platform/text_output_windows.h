// For the Windows units of the platform layer only: the tool's text is UTF-8 inside and is
// converted once, where it leaves the process. A console receives it as wide characters
// (WriteConsoleW), so that every character shows as typed whatever the console's code page; a
// file or pipe receives the ANSI code page's bytes, with the code page's default character for
// what it lacks, or the UTF-8 bytes unchanged when the ANSI code page is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorit::platform {

// UTF-8 text as wide characters; a malformed sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

// Wide text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

// UTF-8 text as a file or pipe receives it where the ANSI code page is `code_page`: unchanged
// for 65001 (UTF-8); otherwise in that code page, each character it lacks replaced by its
// default character, never by a look-alike that would name another path.
std::string bytes_for_code_page(std::string_view text, std::uint32_t code_page);

// Puts a converting buffer under std::cout and std::cerr: each flush sends the complete
// characters written so far to the standard handle, as described above. A failed write leaves
// the system's code as the thread's last error and fails the stream.
void convert_standard_streams();

}  // namespace zorit::platform
