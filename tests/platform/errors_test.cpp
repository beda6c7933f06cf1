// The file-system error's text and the platform's system texts and narrow paths.
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/system_probe.h"

namespace zorit {
namespace {

TEST(platform_errors_test, the_message_names_the_operation_the_system_text_and_the_path) {
  const file_system_error error("exists", "some dir/disc.iso",
                                std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_STREQ(error.what(), "exists: No such file or directory: \"some dir/disc.iso\"");
  EXPECT_EQ(error.operation(), "exists");
  EXPECT_EQ(error.path1(), std::filesystem::path("some dir/disc.iso"));
  EXPECT_EQ(error.code(), std::make_error_code(std::errc::no_such_file_or_directory));
}

TEST(platform_errors_test, system_texts_carry_no_trailing_white_space) {
  // Windows' message texts end in "\r\n"; these codes exist on both systems.
  for (const int value : {1, 2, 3, 5, 13, 22}) {
    SCOPED_TRACE(value);
    const std::string text = platform::system_error_text({value, std::system_category()});
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), ' ');
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    EXPECT_EQ(text.find('\n'), std::string::npos);
  }
  if (const auto known = test::known_system_text(test::system_text::not_found)) {
    EXPECT_EQ(platform::system_error_text({2, std::system_category()}), *known);
  }
}

TEST(platform_errors_test, a_plain_path_narrows_unchanged) {
  for (const std::string path : {"disc.iso", "some dir/sub dir/disc.iso", "a\\b", "x.xex", ""}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::narrow_path(path), path);
  }
}

TEST(platform_errors_test, a_character_the_narrow_set_lacks_is_replaced) {
  // A CJK ideograph and an emoji: no single-byte code page holds them.
  const std::filesystem::path path(u8"a\u4E2D\U0001F600b.iso");
  const std::string narrow = platform::narrow_path(path);
  if (test::narrow_set_is_utf8()) {
    EXPECT_EQ(narrow,
              "a\xE4\xB8\xAD\xF0\x9F\x98\x80"
              "b.iso");
    return;
  }
  ASSERT_GT(narrow.size(), 6U) << narrow;
  EXPECT_EQ(narrow.front(), 'a');
  EXPECT_EQ(narrow.substr(narrow.size() - 5), "b.iso");
  EXPECT_EQ(narrow.find_first_not_of('?', 1), narrow.size() - 5) << narrow;
}

}  // namespace
}  // namespace zorit
