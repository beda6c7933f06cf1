#include "base/name_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zorit {
namespace {

using namespace std::string_view_literals;

TEST(name_characters, forbids_the_same_ascii_characters_in_narrow_and_wide_text) {
  for (int code = 0; code < 0x80; ++code) {
    SCOPED_TRACE(code);
    const bool expected =
        code < 0x20 || std::string_view("<>:\"/\\|?*").find(char(code)) != std::string_view::npos;
    EXPECT_EQ(is_forbidden_in_windows_name(static_cast<char>(code)), expected);
    EXPECT_EQ(is_forbidden_in_windows_name(static_cast<wchar_t>(code)), expected);
  }
}

TEST(name_characters, takes_every_character_beyond_ascii) {
  // Bytes of UTF-8 text, negative where char is signed; and wide characters whose low byte is a
  // forbidden character, which a narrowing comparison would refuse.
  for (const char byte : "\x7F\x80\xC3\xA9\xFF"sv) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(byte)));
    EXPECT_FALSE(is_forbidden_in_windows_name(byte));
  }
  for (const wchar_t wide : {0x00E9, 0x0100, 0x011F, 0x013A, 0x015C, 0x2F2A, 0xD800, 0xFFFD}) {
    SCOPED_TRACE(static_cast<int>(wide));
    EXPECT_FALSE(is_forbidden_in_windows_name(wide));
  }
}

TEST(name_characters, the_dots_and_spaces_a_name_ends_in_are_dropped) {
  const struct {
    std::string_view name;
    std::string_view kept;
  } cases[] = {
      {"", ""},       {"a", "a"},     {"a.", "a"},      {"a ", "a"},      {"a. . ", "a"},
      {"...", ""},    {" ", ""},      {".a", ".a"},     {" a", " a"},     {"a.b", "a.b"},
      {"a b", "a b"}, {"a\t", "a\t"}, {"con .", "con"}, {"a.\r", "a.\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const bool ends = c.kept.size() != c.name.size();
    EXPECT_EQ(ends_in_dot_or_space(c.name), ends);
    EXPECT_EQ(without_trailing_dots_and_spaces(c.name), c.kept);
    const std::wstring wide_name(c.name.begin(), c.name.end());
    const std::wstring wide_kept(c.kept.begin(), c.kept.end());
    EXPECT_EQ(ends_in_dot_or_space(std::wstring_view(wide_name)), ends);
    EXPECT_EQ(without_trailing_dots_and_spaces(std::wstring_view(wide_name)), wide_kept);
  }
}

}  // namespace
}  // namespace zorit
