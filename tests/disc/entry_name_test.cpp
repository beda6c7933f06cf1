#include "disc/entry_name.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zorit {
namespace {

std::string verdict(const std::string& name) {
  try {
    check_entry_name(name);
    return "accepted";
  } catch (const std::runtime_error& failure) {
    return failure.what();
  }
}

std::string printable(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

struct name_case {
  std::string name;
  std::string expected;
};

TEST(check_entry_name, applies_the_rules_in_order) {
  const name_case cases[] = {
      // Empty, dot names, trailing space or dot.
      {"", "Invalid disc entry name"},
      {".", "Invalid disc entry name"},
      {"..", "Invalid disc entry name"},
      {"...", "Invalid disc entry name"},
      {"a.", "Invalid disc entry name"},
      {"a ", "Invalid disc entry name"},
      {" ", "Invalid disc entry name"},
      {std::string("a\tb "), "Invalid disc entry name"},  // trailing space before control
      {std::string("\x01."), "Invalid disc entry name"},
      // Characters outside printable ASCII.
      {std::string("a\tb"), "Unsafe disc entry name"},
      {std::string(1, '\0'), "Unsafe disc entry name"},
      {std::string("a\x1F"), "Unsafe disc entry name"},
      {std::string("a\x7F"), "Unsafe disc entry name"},
      {std::string("\x80"
                   "a"),
       "Unsafe disc entry name"},
      {std::string("a\xFF"
                   "b"),
       "Unsafe disc entry name"},
      {std::string(255, '\xFF'), "Unsafe disc entry name"},
      // Forbidden characters, wherever they stand.
      {"<a", "Unsafe disc entry name"},
      {"a>", "Unsafe disc entry name"},
      {"c:", "Unsafe disc entry name"},
      {"a\"b", "Unsafe disc entry name"},
      {"a/b", "Unsafe disc entry name"},
      {"a\\b", "Unsafe disc entry name"},
      {"a|b", "Unsafe disc entry name"},
      {"a?", "Unsafe disc entry name"},
      {"*", "Unsafe disc entry name"},
      {"con<", "Unsafe disc entry name"},  // forbidden character before reserved stem
      {"..\\x", "Unsafe disc entry name"},
      // Reserved device stems, any case, any extension.
      {"CON", "Reserved disc entry name"},
      {"con", "Reserved disc entry name"},
      {"Con.txt", "Reserved disc entry name"},
      {"prn", "Reserved disc entry name"},
      {"aux.tar.gz", "Reserved disc entry name"},
      {"NuL", "Reserved disc entry name"},
      {"com1", "Reserved disc entry name"},
      {"COM9.dat", "Reserved disc entry name"},
      {"lpt1", "Reserved disc entry name"},
      {"LPT9.log", "Reserved disc entry name"},
      {"con..x", "Reserved disc entry name"},
      // Accepted.
      {"a", "accepted"},
      {".hidden", "accepted"},
      {"a..b", "accepted"},
      {" lead", "accepted"},
      {"com0", "accepted"},
      {"lpt0", "accepted"},
      {"com10", "accepted"},
      {"lpt10", "accepted"},
      {"coma", "accepted"},
      {"conin", "accepted"},
      {"console", "accepted"},
      {"nul_", "accepted"},
      {"co", "accepted"},
      {".con", "accepted"},
      {"x.con", "accepted"},
      {"default.xex", "accepted"},
      {"!#$%&'()+,-;=@[]^_`{}~", "accepted"},
      {std::string(255, 'a'), "accepted"},
      {std::string(254, 'a') + "~", "accepted"},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(printable(c.name));
    EXPECT_EQ(verdict(c.name), c.expected);
  }
}

TEST(check_entry_name, judges_every_single_byte_name) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string name(1, static_cast<char>(byte));
    std::string expected = "accepted";
    if (byte == ' ' || byte == '.') {
      expected = "Invalid disc entry name";
    } else if (byte < 0x20 || byte > 0x7E ||
               std::string("<>:\"/\\|?*").find(name) != std::string::npos) {
      expected = "Unsafe disc entry name";
    }
    EXPECT_EQ(verdict(name), expected);
    // In the middle of a name the same byte breaks only the character rules.
    const std::string inside = "a" + name + "b";
    EXPECT_EQ(verdict(inside), expected == "Invalid disc entry name" ? "accepted" : expected);
  }
}

TEST(check_entry_name, reserves_com_and_lpt_only_with_digits_1_to_9) {
  for (const std::string prefix : {"com", "lpt", "COM", "Lpt"}) {
    for (char digit = '!'; digit <= '~'; ++digit) {
      const std::string stem = prefix + digit;
      SCOPED_TRACE(stem);
      std::string expected = "accepted";
      if (digit >= '1' && digit <= '9') {
        expected = "Reserved disc entry name";
      } else if (std::string("<>:\"/\\|?*").find(digit) != std::string::npos) {
        expected = "Unsafe disc entry name";
      } else if (digit == '.') {
        expected = "Invalid disc entry name";
      }
      EXPECT_EQ(verdict(stem), expected);
      if (digit != '.') {
        EXPECT_EQ(verdict(stem + ".txt"), expected);
      }
    }
  }
}

}  // namespace
}  // namespace zorit
