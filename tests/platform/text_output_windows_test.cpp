// The tool's UTF-8 text as it leaves the process on Windows: the encoding each kind of output
// gets, how a terminal's pipe is recognised, the bytes of each code page, and the tool's own
// messages and progress line through each route.
#include "platform/text_output_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/wide_text_windows.h"
#include "platform/fault_seam.h"
#include "support/disc/demo_disc.h"
#include "support/host/process.h"
#include "support/host/temp_dir.h"

namespace zorit::platform {
namespace {

TEST(text_output_windows, each_code_page_gets_its_own_bytes_and_no_look_alikes) {
  const struct {
    const char* text;
    std::uint32_t code_page;
    std::string bytes;
  } cases[] = {
      {"disc.iso", 1252, "disc.iso"},
      {"D\xC3\xA9 \xC3\xBC", 1252, "D\xE9 \xFC"},  // Latin accents
      {"D\xC3\xA9 \xC3\xBC", 1251, "D? ?"},
      {"D\xC3\xA9 \xC3\xBC", 65001, "D\xC3\xA9 \xC3\xBC"},
      {"\xD0\x96", 1252, "?"},  // Cyrillic Zhe
      {"\xD0\x96", 1251, "\xC6"},
      {"\xD0\x96", 65001, "\xD0\x96"},
      {"\xE4\xB8\xAD", 1252, "?"},  // CJK
      {"\xE4\xB8\xAD", 932, "\x92\x86"},
      {"\xE4\xB8\xAD", 65001, "\xE4\xB8\xAD"},
      {"\xF0\x9F\x8E\xAE", 65001, "\xF0\x9F\x8E\xAE"},  // an emoji: only UTF-8 holds it
      // A division slash is no "/": the path shown must not name another one.
      {"a\xE2\x88\x95"
       "b",
       1252, "a?b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.code_page);
    EXPECT_EQ(bytes_for_code_page(c.text, c.code_page), c.bytes);
  }
  // An emoji is a character no single-byte code page holds; it comes out as default characters.
  const std::string emoji = bytes_for_code_page("\xF0\x9F\x8E\xAE", 1252);
  EXPECT_FALSE(emoji.empty());
  EXPECT_EQ(emoji.find_first_not_of('?'), std::string::npos) << emoji;
}

// Each reader decodes what it receives its own way: a console takes wide characters, an MSYS2
// or Cygwin terminal UTF-8, PowerShell and cmd a console program's pipe in the console's output
// code page; a file, or the pipe of a program without a console, keeps the ANSI code page.
TEST(text_output_windows, each_kind_of_output_gets_the_encoding_its_reader_decodes) {
  constexpr output_encoding wide{true, 0};
  const auto bytes = [](std::uint32_t code_page) { return output_encoding{false, code_page}; };
  const struct {
    output_kind kind;
    std::uint32_t console_code_page;  // 0: the process has no console
    std::uint32_t ansi_code_page;
    output_encoding expected;
  } cases[] = {
      {output_kind::console, 437, 1252, wide},
      {output_kind::console, 65001, 65001, wide},
      {output_kind::terminal_pipe, 0, 1252, bytes(65001)},
      {output_kind::terminal_pipe, 850, 1252, bytes(65001)},
      {output_kind::terminal_pipe, 0, 932, bytes(65001)},
      {output_kind::pipe, 437, 1252, bytes(437)},
      {output_kind::pipe, 850, 1252, bytes(850)},
      {output_kind::pipe, 866, 1251, bytes(866)},
      {output_kind::pipe, 65001, 1252, bytes(65001)},  // chcp 65001
      {output_kind::pipe, 0, 1252, bytes(1252)},
      {output_kind::pipe, 0, 65001, bytes(65001)},
      {output_kind::file, 850, 1252, bytes(1252)},
      {output_kind::file, 0, 1251, bytes(1251)},
      {output_kind::file, 437, 65001, bytes(65001)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.console_code_page << " "
                                    << c.ansi_code_page);
    const output_encoding got = encoding_for(c.kind, c.console_code_page, c.ansi_code_page);
    EXPECT_EQ(got.wide, c.expected.wide);
    EXPECT_EQ(got.code_page, c.expected.code_page);
  }
}

TEST(text_output_windows, a_terminal_pipe_is_known_by_its_name) {
  const struct {
    const wchar_t* name;
    bool terminal;
  } cases[] = {
      {L"\\msys-1888ae32e00d56aa-pty0-to-master", true},
      {L"\\msys-1888ae32e00d56aa-pty12-to-master", true},
      {L"\\cygwin-e022582115c10879-pty4-to-master", true},
      {L"\\cygwin-E022582115C10879-pty4-from-master", true},
      {L"\\msys-1888ae32e00d56aa-pty0-to-master-nat", false},
      {L"\\msys-1888ae32e00d56aa-pty-to-master", false},
      {L"\\msys-1888ae32e00d56aa-ptyX-to-master", false},
      {L"\\msys--pty0-to-master", false},
      {L"\\msys-zz-pty0-to-master", false},
      {L"\\msys-1888ae32e00d56aa-pty0-to-slave", false},
      {L"msys-1888ae32e00d56aa-pty0-to-master", false},
      {L"\\mintty-1888ae32e00d56aa-pty0-to-master", false},
      {L"\\Win32.Pipes.00000316.00000001", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8_from_wide(c.name));
    EXPECT_EQ(is_terminal_pipe_name(c.name), c.terminal);
  }
}

// The kind of real handles: named pipes as terminals name theirs and as others do, an anonymous
// pipe, a file, and the NUL device.
TEST(text_output_windows, real_handles_are_told_apart) {
  const std::wstring key = std::to_wstring(GetCurrentProcessId());
  const test::temp_dir temp;
  const struct {
    std::wstring pipe_name;  // empty: an anonymous pipe
    output_kind expected;
  } pipes[] = {
      {L"msys-" + key + L"-pty0-to-master", output_kind::terminal_pipe},
      {L"cygwin-" + key + L"-pty3-to-master", output_kind::terminal_pipe},
      {L"zorit-" + key + L"-to-master", output_kind::pipe},
      {L"", output_kind::pipe},
  };
  for (const auto& c : pipes) {
    SCOPED_TRACE(utf8_from_wide(c.pipe_name));
    HANDLE read = INVALID_HANDLE_VALUE;
    HANDLE write = INVALID_HANDLE_VALUE;
    if (c.pipe_name.empty()) {
      ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    } else {
      const std::wstring path = L"\\\\.\\pipe\\" + c.pipe_name;
      read = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                              4096, 0, nullptr);
      ASSERT_NE(read, INVALID_HANDLE_VALUE);
      write = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(write, INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(kind_of_output(write), c.expected);
    CloseHandle(write);
    CloseHandle(read);
  }
  for (const std::wstring& path : {(temp.path() / "out.txt").native(), std::wstring(L"NUL")}) {
    SCOPED_TRACE(utf8_from_wide(path));
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(kind_of_output(file), output_kind::file);
    CloseHandle(file);
  }
}

// What each standard handle of this process gets, with its console's output code page. Wine gives
// no console to a process started without a terminal (and cannot make one without a display), so
// the seam answers for the console as Windows does in a Command Prompt or PowerShell window.
TEST(text_output_windows, a_pipe_of_a_program_with_a_console_gets_the_console_code_page) {
  class console_seam : public fault_seam {
   public:
    explicit console_seam(std::uint32_t code_page) : code_page_(code_page), in_place_(*this) {}
    std::optional<std::uint32_t> console_output_code_page() override { return code_page_; }

   private:
    std::uint32_t code_page_;
    seam_in_place in_place_;
  };
  const std::wstring name =
      L"\\\\.\\pipe\\msys-" + std::to_wstring(GetCurrentProcessId()) + L"-pty7-to-master";
  const HANDLE terminal_read = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                                PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 4096, 0, nullptr);
  ASSERT_NE(terminal_read, INVALID_HANDLE_VALUE);
  const HANDLE terminal =
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(terminal, INVALID_HANDLE_VALUE);
  HANDLE pipe_read = INVALID_HANDLE_VALUE;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(CreatePipe(&pipe_read, &pipe, nullptr, 0));
  const HANDLE file = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::uint32_t ansi = GetACP();
  const struct {
    std::uint32_t console_code_page;  // 0: no console
    HANDLE handle;
    std::uint32_t expected;
  } cases[] = {
      {437, pipe, 437},  {850, pipe, 850}, {65001, pipe, 65001},   {0, pipe, ansi},
      {850, file, ansi}, {0, file, ansi},  {850, terminal, 65001}, {0, terminal, 65001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.console_code_page << " " << c.handle);
    console_seam seam(c.console_code_page);
    const output_encoding got = encoding_of_output(c.handle);
    EXPECT_FALSE(got.wide);
    EXPECT_EQ(got.code_page, c.expected);
  }
  for (const HANDLE handle : {terminal, terminal_read, pipe, pipe_read, file}) {
    CloseHandle(handle);
  }
}

// The tool's messages on a pipe: each path in the player's letters arrives once converted, in
// the ANSI code page of this system (UTF-8 where that is the code page, never a row of "?").
// ZORIT_EXPECT_ANSI_CODE_PAGE, when set, is the code page the run was set up with.
TEST(text_output_windows, a_message_on_a_pipe_carries_the_path_in_the_ansi_code_page) {
  if (const char* expected = std::getenv("ZORIT_EXPECT_ANSI_CODE_PAGE")) {
    ASSERT_EQ(GetACP(), std::stoul(expected));
  }
  const test::temp_dir temp;
  for (const wchar_t* name : {L"D\u00E9 \u00FC.iso", L"\u0416\u0443\u0440\u043D\u0430\u043B.iso",
                              L"\u4E2D\u6587.iso", L"\U0001F3AE.iso"}) {
    const std::filesystem::path path = temp.path() / name;
    SCOPED_TRACE(utf8_from_wide(path.native()));
    const test::process_result result = test::run_process(ZORIT_IMPORT_EXE, {"inspect", path});
    EXPECT_EQ(result.exit_code, 1);
    // The child shares the test's console, where there is one; under ctest there is none.
    const std::uint32_t code_page =
        encoding_for(output_kind::pipe, GetConsoleOutputCP(), GetACP()).code_page;
    const std::string tail =
        ": \"" + bytes_for_code_page(utf8_from_wide(path.native()), code_page) + "\"\n";
    ASSERT_GE(result.err.size(), tail.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - tail.size()), tail);
  }
}

// Git Bash and the other MSYS2 and Cygwin terminals hand a program the pipes of their
// pseudo-terminal, named as theirs: the tool writes UTF-8 there whatever the code pages, and
// shows the progress line as on a console. A pipe of any other name is no terminal.
TEST(text_output_windows, a_terminal_pipe_gets_utf8_and_the_progress_line) {
  const std::string key = std::to_string(GetCurrentProcessId());
  const test::temp_dir temp;
  const std::filesystem::path missing = temp.path() / L"D\u00E9 \u0416\u4E2D.iso";
  const std::string shown = utf8_from_wide(missing.native());
  test::write_demo_game(temp.path() / "game");
  const struct {
    std::string pipe_name;
    bool terminal;
  } cases[] = {
      {"msys-" + key + "-pty0-to-master", true},
      {"cygwin-" + key + "-pty1-to-master", true},
      {"zorit-" + key + "-plain", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pipe_name);
    const std::optional<test::process_result> failed =
        test::run_process_on_named_pipe(ZORIT_IMPORT_EXE, {"inspect", missing}, c.pipe_name);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->exit_code, 1);
    // A plain pipe: the ANSI code page, as the tests run without a console.
    const std::uint32_t code_page =
        c.terminal ? CP_UTF8
                   : encoding_for(output_kind::pipe, GetConsoleOutputCP(), GetACP()).code_page;
    const std::string tail = ": \"" + bytes_for_code_page(shown, code_page) + "\"\n";
    ASSERT_GE(failed->out.size(), tail.size()) << failed->out;
    EXPECT_EQ(failed->out.substr(failed->out.size() - tail.size()), tail);

    if (!test::build_accepts_demo()) {
      continue;  // the folder's check would stop at its executable, before any progress
    }
    const std::optional<test::process_result> inspected = test::run_process_on_named_pipe(
        ZORIT_IMPORT_EXE, {"inspect", temp.path() / "game"}, c.pipe_name);
    ASSERT_TRUE(inspected);
    EXPECT_EQ(inspected->exit_code, 0) << inspected->out;
    // The progress line is drawn and erased with carriage returns before the result line.
    EXPECT_EQ(inspected->out.find('\r') != std::string::npos, c.terminal) << inspected->out;
    EXPECT_TRUE(inspected->out.ends_with("Matching Zorit executable verified\n")) << inspected->out;
  }
}

}  // namespace
}  // namespace zorit::platform
