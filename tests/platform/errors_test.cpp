// The file-system error's text and the platform's system texts and narrow paths.
#include "platform/errors.h"
#include "base/file_system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/host/probe.h"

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

// The tool's text is UTF-8 inside on every system: a path keeps every character, also those no
// single-byte code page holds (a CJK ideograph, an emoji). Windows converts it only where it
// leaves the process.
TEST(platform_errors_test, a_path_narrows_to_utf8_with_every_character) {
  const std::filesystem::path path(u8"a\u4E2D\U0001F600b.iso");
  EXPECT_EQ(platform::narrow_path(path),
            "a\xE4\xB8\xAD\xF0\x9F\x98\x80"
            "b.iso");
}

TEST(platform_errors_test, the_layers_own_conditions_read_as_the_tool_reports_them) {
  const std::error_code replaced = platform::errc::folder_replaced;
  EXPECT_EQ(replaced, std::errc::file_exists);
  EXPECT_EQ(platform::system_error_text(replaced),
            platform::system_error_text(std::make_error_code(std::errc::file_exists)));
  EXPECT_EQ(file_system_error("create_directories", "out", replaced).what(),
            "create_directories: " +
                platform::system_error_text(std::make_error_code(std::errc::file_exists)) +
                ": \"out\"");
  EXPECT_EQ(std::error_code(platform::errc::sha256_unavailable).message(),
            "Cannot initialize SHA-256");
  EXPECT_EQ(std::error_code(platform::errc::sha256_failed).message(), "SHA-256 calculation failed");
  // Each condition is its own: none stands for another or for a system code.
  const platform::errc all[] = {
      platform::errc::link_in_path,       platform::errc::folder_replaced,
      platform::errc::folder_exists,      platform::errc::not_that_folder,
      platform::errc::end_of_file,        platform::errc::not_open,
      platform::errc::sha256_unavailable, platform::errc::sha256_failed,
  };
  for (const platform::errc a : all) {
    SCOPED_TRACE(static_cast<int>(a));
    EXPECT_TRUE(std::error_code(a));
    EXPECT_FALSE(std::error_code(a).message().empty());
    EXPECT_NE(std::error_code(a), platform::system_error_code(static_cast<int>(a)));
    for (const platform::errc b : all) {
      EXPECT_EQ(std::error_code(a) == std::error_code(b), a == b);
    }
  }
}

TEST(platform_errors_test, raise_if_raises_only_a_failure) {
  EXPECT_NO_THROW(raise_if({}, "status", "disc.iso"));
  const std::error_code missing = std::make_error_code(std::errc::no_such_file_or_directory);
  try {
    raise_if(missing, "status", "disc.iso");
    ADD_FAILURE() << "no failure raised";
  } catch (const file_system_error& error) {
    EXPECT_STREQ(error.what(), file_system_error("status", "disc.iso", missing).what());
    EXPECT_EQ(error.code(), missing);
    EXPECT_EQ(error.operation(), "status");
  }
}

TEST(platform_errors_test, not_found_is_one_class_per_system_with_a_wider_scope_for_status) {
  using platform::not_found_scope;
  struct example {
    std::error_code code;
    bool missing;      // in not_found_scope::missing
    bool unreachable;  // in not_found_scope::unreachable
  };
  std::vector<example> examples = {
      {{}, false, false},
      {platform::errc::not_that_folder, false, false},
      {platform::errc::end_of_file, false, false},
  };
  if (test::on_windows()) {
    examples.insert(examples.end(), {
                                        {platform::system_error_code(2), true, true},
                                        {platform::system_error_code(3), true, true},
                                        {platform::system_error_code(53), false, true},
                                        {platform::system_error_code(64), false, true},
                                        {platform::system_error_code(123), false, true},
                                        {platform::system_error_code(267), false, true},
                                        {platform::system_error_code(5), false, false},
                                        {platform::system_error_code(80), false, false},
                                    });
  } else {
    examples.insert(examples.end(),
                    {
                        {platform::system_error_code(ENOENT), true, true},
                        {platform::system_error_code(ENOTDIR), true, true},
                        {std::make_error_code(std::errc::not_a_directory), true, true},
                        {platform::system_error_code(EACCES), false, false},
                        {platform::system_error_code(ELOOP), false, false},
                        {platform::system_error_code(ENAMETOOLONG), false, false},
                    });
  }
  for (const example& e : examples) {
    SCOPED_TRACE(e.code.category().name() + std::string(" ") + std::to_string(e.code.value()));
    EXPECT_EQ(platform::is_not_found(e.code), e.missing);
    EXPECT_EQ(platform::is_not_found(e.code, not_found_scope::missing), e.missing);
    EXPECT_EQ(platform::is_not_found(e.code, not_found_scope::unreachable), e.unreachable);
  }
}

}  // namespace
}  // namespace zorit
