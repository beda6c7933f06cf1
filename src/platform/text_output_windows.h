// For the Windows units of the platform layer only: the tool's text is UTF-8 inside and is
// converted once, where it leaves the process, in the encoding its reader decodes. A console
// receives wide characters (WriteConsoleW), whatever its code page; the pipe of an MSYS2 or
// Cygwin terminal (Git Bash, mintty) UTF-8; any other pipe, while the process has a console,
// that console's output code page (what PowerShell and cmd decode a program's output with); a
// file, or a pipe of a process without a console, the ANSI code page. Each character a code page
// lacks becomes its default character, never a look-alike that would name another path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorit::platform {

// UTF-8 text as bytes of the code page `code_page`: unchanged for 65001 (UTF-8); otherwise in
// that code page, each character it lacks replaced by its default character, never by a
// look-alike that would name another path.
std::string bytes_for_code_page(std::string_view text, std::uint32_t code_page);

// What a standard handle leads to, as far as the encoding of the text sent there goes.
enum class output_kind {
  console,        // a console
  terminal_pipe,  // the pipe through which an MSYS2 or Cygwin terminal reads a program's output
  pipe,           // any other pipe
  file,           // a file, a device such as NUL, or anything else
};

// The kind of the open handle `handle` (a HANDLE): a console when the console accepts a mode
// query on it, a terminal pipe when the pipe's name is one that terminals give their pipes.
output_kind kind_of_output(void* handle);

// Whether `name`, a pipe's name as GetFileInformationByHandleEx(FileNameInfo) gives it, is one
// that the MSYS2 and Cygwin terminals give the pipes of their pseudo-terminals:
// `\msys-<key>-pty<N>-to-master` or `\cygwin-<key>-pty<N>-to-master` (or `-from-master`), the
// key being hexadecimal digits.
bool is_terminal_pipe_name(std::wstring_view name);

// How text reaches one output: as wide characters, or as bytes of `code_page`.
struct output_encoding {
  bool wide = false;
  std::uint32_t code_page = 0;
  friend bool operator==(const output_encoding&, const output_encoding&) = default;
};

// The encoding for an output of `kind`, where the process's console has the output code page
// `console_code_page` (0: the process has no console, as GetConsoleOutputCP answers then) and
// the system's ANSI code page is `ansi_code_page`.
output_encoding encoding_for(output_kind kind, std::uint32_t console_code_page,
                             std::uint32_t ansi_code_page) noexcept;

// The encoding for the open handle `handle` (a HANDLE) of this process, by its kind, the
// console's output code page (through the fault seam) and the ANSI code page, all asked now.
output_encoding encoding_of_output(void* handle);

// Puts a converting buffer under std::cout and std::cerr: each flush sends the complete
// characters written so far to the standard handle, in its encoding (encoding_of_output, asked
// anew at every flush: the handle may have been replaced meanwhile). A failed write leaves the
// system's code as the thread's last error and fails the stream.
void convert_standard_streams();

}  // namespace zorit::platform
