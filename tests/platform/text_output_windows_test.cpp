// The tool's UTF-8 text as it leaves the process on Windows: the bytes a file or pipe receives
// in each ANSI code page, and the tool's own messages through that route.
#include "platform/text_output_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

TEST(text_output_windows, utf8_and_wide_text_convert_both_ways) {
  const std::wstring wide = L"D\u00E9 \u00FC \u0416 \u4E2D \U0001F3AE";
  const std::string utf8 = "D\xC3\xA9 \xC3\xBC \xD0\x96 \xE4\xB8\xAD \xF0\x9F\x8E\xAE";
  EXPECT_EQ(utf8_from_wide(wide), utf8);
  EXPECT_EQ(wide_from_utf8(utf8), wide);
  // Malformed input becomes the replacement character, never a silent loss.
  EXPECT_EQ(wide_from_utf8("a\xFF"
                           "b"),
            L"a\uFFFDb");
  EXPECT_EQ(utf8_from_wide(std::wstring(L"a") + wchar_t(0xD800) + L"b"),
            "a\xEF\xBF\xBD"
            "b");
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
    const std::string tail =
        ": \"" + bytes_for_code_page(utf8_from_wide(path.native()), GetACP()) + "\"\n";
    ASSERT_GE(result.err.size(), tail.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - tail.size()), tail);
  }
}

}  // namespace
}  // namespace zorit::platform
