#include "base/wide_text_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace zorit {
namespace {

TEST(wide_text_windows, utf8_and_wide_text_convert_both_ways) {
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

}  // namespace
}  // namespace zorit
