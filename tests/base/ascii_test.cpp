#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zorit {
namespace {

using namespace std::string_view_literals;

TEST(ascii, folds_only_the_ascii_capitals) {
  EXPECT_EQ(ascii_lower('A'), 'a');
  EXPECT_EQ(ascii_lower('Z'), 'z');
  // The neighbours of the range, digits and bytes of UTF-8 text stay as they are.
  for (const char c : "@[`{09az\xC3\x89") {
    EXPECT_EQ(ascii_lower(c), c) << static_cast<int>(c);
  }
  EXPECT_EQ(ascii_lower(L'Q'), L'q');
  EXPECT_EQ(ascii_lower(L'\u00C4'), L'\u00C4');  // A with diaeresis: not ASCII
}

TEST(ascii, compares_ignoring_ascii_case) {
  EXPECT_TRUE(equal_ignoring_ascii_case("Default.XEX"sv, "default.xex"));
  EXPECT_TRUE(equal_ignoring_ascii_case(L"CONOUT$"sv, L"conout$"));
  EXPECT_FALSE(equal_ignoring_ascii_case("default.xex"sv, "default.xe"));
  EXPECT_FALSE(equal_ignoring_ascii_case("a\xC3\x89"sv, "a\xC3\xA9"));  // É is not é here
  EXPECT_FALSE(equal_ignoring_ascii_case("@"sv, "`"));
}

TEST(ascii, trims_trailing_white_space_only) {
  EXPECT_EQ(trim_trailing_whitespace("No such file \r\n\t "sv), "No such file");
  EXPECT_EQ(trim_trailing_whitespace("  kept\v"sv), "  kept\v");
  EXPECT_EQ(trim_trailing_whitespace(" \r\n"sv), "");
  EXPECT_EQ(trim_trailing_whitespace(L"Access is denied.\r\n"sv), L"Access is denied.");
}

}  // namespace
}  // namespace zorit
