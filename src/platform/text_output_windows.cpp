#include "platform/text_output_windows.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <streambuf>

#include "base/wide_text_windows.h"
#include "platform/fault_seam.h"
namespace zorit::platform {
namespace {

// The length of the longest prefix of `text` that ends on a character boundary: a character
// split across two writes is sent whole with the second.
std::size_t complete_length(std::string_view text) {
  std::size_t end = text.size();
  // Step back over at most three continuation bytes to the lead byte of the last character.
  std::size_t lead = end;
  for (int back = 0; back < 4 && lead > 0; ++back) {
    --lead;
    const auto byte = static_cast<unsigned char>(text[lead]);
    if ((byte & 0xC0) != 0x80) {
      const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return end - lead < needed ? lead : end;
    }
  }
  return end;  // no lead byte near the end: malformed, sent as it is
}

bool write_all(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 20));
    if (::WriteFile(handle, data, chunk, &written, nullptr) == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool write_console(HANDLE handle, const std::wstring& text) {
  const wchar_t* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 8192));
    if (::WriteConsoleW(handle, data, chunk, &written, nullptr) == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Collects what is written and sends it, converted, on every flush.
class standard_stream_buffer : public std::streambuf {
 public:
  explicit standard_stream_buffer(DWORD stream) : stream_(stream) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      pending_.push_back(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    return count;
  }

  int sync() override {
    const std::size_t ready = complete_length(pending_);
    if (ready == 0) {
      return 0;
    }
    const std::string_view text(pending_.data(), ready);
    // Asked at every flush: the handle may have been replaced meanwhile (SetStdHandle).
    const HANDLE handle = ::GetStdHandle(stream_);
    const output_encoding encoding = encoding_of_output(handle);
    const bool sent = encoding.wide ? write_console(handle, wide_from_utf8(text)) : [&] {
      const std::string bytes = bytes_for_code_page(text, encoding.code_page);
      return write_all(handle, bytes.data(), bytes.size());
    }();
    // What could not be sent is dropped: a later flush must not send it again after newer text.
    pending_.erase(0, ready);
    return sent ? 0 : -1;
  }

 private:
  DWORD stream_;
  std::string pending_;
};

}  // namespace

std::string bytes_for_code_page(std::string_view text, std::uint32_t code_page) {
  if (code_page == CP_UTF8 || text.empty()) {
    return std::string(text);
  }
  const std::wstring wide = wide_from_utf8(text);
  const int size = static_cast<int>(wide.size());
  // WC_NO_BEST_FIT_CHARS: a character the code page lacks becomes its default character, not a
  // look-alike ("/" for a fraction slash) that would claim another path. A few code pages take
  // no flags at all; they are asked without it.
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  int length =
      ::WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    length =
        ::WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  }
  if (length <= 0) {
    return std::string(text);  // a code page the system cannot convert to: UTF-8 as it is
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(code_page, flags, wide.data(), size, bytes.data(), length, nullptr,
                        nullptr);
  return bytes;
}

output_kind kind_of_output(void* handle) {
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode) != 0) {
    return output_kind::console;
  }
  if (::GetFileType(handle) != FILE_TYPE_PIPE) {
    return output_kind::file;
  }
  // FILE_NAME_INFO with room for a pipe name of any length a terminal gives.
  alignas(FILE_NAME_INFO) std::byte buffer[sizeof(FILE_NAME_INFO) + 512 * sizeof(wchar_t)];
  if (::GetFileInformationByHandleEx(handle, FileNameInfo, buffer, sizeof buffer) == 0) {
    return output_kind::pipe;
  }
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer);
  const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
  return is_terminal_pipe_name(name) ? output_kind::terminal_pipe : output_kind::pipe;
}

bool is_terminal_pipe_name(std::wstring_view name) {
  const auto take = [&name](std::wstring_view part) {
    if (!name.starts_with(part)) {
      return false;
    }
    name.remove_prefix(part.size());
    return true;
  };
  // At least one character of `set`, as many as there are.
  const auto take_run = [&name](std::wstring_view set) {
    const std::size_t length = std::min(name.find_first_not_of(set), name.size());
    name.remove_prefix(length);
    return length > 0;
  };
  return (take(L"\\msys-") || take(L"\\cygwin-")) && take_run(L"0123456789abcdefABCDEF") &&
         take(L"-pty") && take_run(L"0123456789") &&
         (take(L"-to-master") || take(L"-from-master")) && name.empty();
}

output_encoding encoding_for(output_kind kind, std::uint32_t console_code_page,
                             std::uint32_t ansi_code_page) noexcept {
  switch (kind) {
    case output_kind::console:
      return {true, 0};
    case output_kind::terminal_pipe:
      return {false, CP_UTF8};
    case output_kind::pipe:
      // Whoever reads a pipe of a program with a console (PowerShell, cmd's own commands)
      // decodes it with the console's output code page; without a console, nobody says.
      return {false, console_code_page != 0 ? console_code_page : ansi_code_page};
    case output_kind::file:
      break;
  }
  return {false, ansi_code_page};
}

output_encoding encoding_of_output(void* handle) {
  const std::uint32_t console_code_page =
      seam().console_output_code_page().value_or(::GetConsoleOutputCP());
  return encoding_for(kind_of_output(handle), console_code_page, ::GetACP());
}

void convert_standard_streams() {
  // Never destroyed: the streams flush into them as the process ends.
  static auto* const out = new standard_stream_buffer(STD_OUTPUT_HANDLE);
  static auto* const err = new standard_stream_buffer(STD_ERROR_HANDLE);
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
}

}  // namespace zorit::platform
