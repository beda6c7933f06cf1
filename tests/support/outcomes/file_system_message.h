// The text of the tool's file-system error, `<operation>: <system text>: "<path>"`, as the tests
// expect it: the operation from the layer's messages, the system's text as the test knows it,
// the path in its narrow form.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorit::test {

inline std::string file_system_message(std::string_view operation, std::string_view system_text,
                                       const std::filesystem::path& path) {
  return std::string(operation) + ": " + std::string(system_text) + ": \"" + path.string() + "\"";
}

// Expects `message` to be that text: whole where the system's text is known, otherwise its
// operation and its path around some system text, on one line.
inline void expect_file_system_message(const std::string& message, std::string_view operation,
                                       const std::optional<std::string>& system_text,
                                       const std::filesystem::path& path) {
  if (system_text) {
    EXPECT_EQ(message, file_system_message(operation, *system_text, path));
    return;
  }
  const std::string head = std::string(operation) + ": ";
  const std::string tail = ": \"" + path.string() + "\"";
  ASSERT_GT(message.size(), head.size() + tail.size()) << message;
  EXPECT_TRUE(message.starts_with(head)) << message;
  EXPECT_TRUE(message.ends_with(tail)) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos) << "one line only: " << message;
}

}  // namespace zorit::test
