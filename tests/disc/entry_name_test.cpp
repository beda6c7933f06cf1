/*
 * Pins down which names check_entry_name accepts and which message it throws for the others, with
 * both outcomes turned into text so one comparison covers them. Where a name breaks several rules,
 * the expected message also fixes their order: the ending first, then the characters, then the
 * device stem. A table holds the chosen names, and two sweeps work out the expected outcome from
 * the byte itself, covering the boundaries between the table's rows.
 */
#include "disc/entry_name.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "disc/messages.h"

namespace zorit {
namespace {

namespace message = disc_messages;

// Returning without a throw is what counts as acceptance. Only std::runtime_error becomes text;
// another exception type leaves this function and fails the test.
std::string verdict(const std::string& name) {
  try {
    check_entry_name(name);
    return "accepted";
  } catch (const std::runtime_error& failure) {
    return failure.what();
  }
}

// Keeps trace output readable for names with control or high bytes: "a\tb" comes out as a\x09b. A
// backslash in the name is copied unchanged, so the result is for reading, not for converting
// back.
std::string printable(const std::string& name) {
  std::string out;
  for (const char c : name) {
    // Plain char may be signed, which would make 0x80 negative; unsigned, the range test works and
    // %02X yields two digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      out += c;
    } else {
      // The escape takes four characters and a terminating NUL, so it fits.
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
  // Names holding a NUL or made by repetition need the count constructor: a literal "\0" would
  // convert to an empty string and test another rule.
  const name_case cases[] = {
      // Empty, dot names, trailing space or dot.
      {"", message::invalid_name},
      {".", message::invalid_name},
      {"..", message::invalid_name},
      {"...", message::invalid_name},
      {"a.", message::invalid_name},
      {"a ", message::invalid_name},
      {" ", message::invalid_name},
      {std::string("a\tb "), message::invalid_name},  // trailing space before control
      {std::string("\x01."), message::invalid_name},
      // Characters outside printable ASCII.
      {std::string("a\tb"), message::unsafe_name},
      {std::string(1, '\0'), message::unsafe_name},
      {std::string("a\x1F"), message::unsafe_name},
      {std::string("a\x7F"), message::unsafe_name},
      {std::string("\x80"
                   "a"),
       message::unsafe_name},
      {std::string("a\xFF"
                   "b"),
       message::unsafe_name},
      {std::string(255, '\xFF'), message::unsafe_name},
      // Forbidden characters, wherever they stand.
      {"<a", message::unsafe_name},
      {"a>", message::unsafe_name},
      {"c:", message::unsafe_name},
      {"a\"b", message::unsafe_name},
      {"a/b", message::unsafe_name},
      {"a\\b", message::unsafe_name},
      {"a|b", message::unsafe_name},
      {"a?", message::unsafe_name},
      {"*", message::unsafe_name},
      {"con<", message::unsafe_name},  // forbidden character before reserved stem
      {"..\\x", message::unsafe_name},
      // Reserved device stems, any case, any extension.
      {"CON", message::reserved_name},
      {"con", message::reserved_name},
      {"Con.txt", message::reserved_name},
      {"prn", message::reserved_name},
      {"aux.tar.gz", message::reserved_name},
      {"NuL", message::reserved_name},
      {"com1", message::reserved_name},
      {"COM9.dat", message::reserved_name},
      {"lpt1", message::reserved_name},
      {"LPT9.log", message::reserved_name},
      {"con..x", message::reserved_name},
      // The console's input and output, which Windows opens by name as it does CON, and a stem
      // with trailing spaces, which Windows takes without them.
      {"CONIN$", message::reserved_name},
      {"conout$", message::reserved_name},
      {"ConIn$.txt", message::reserved_name},
      {"CON .txt", message::reserved_name},
      {"nul  .x", message::reserved_name},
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
      {"conin$$", "accepted"},
      {"conout", "accepted"},
      {"con x", "accepted"},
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
    // Byte 0 gives a name of length one holding a NUL, not an empty name.
    const std::string name(1, static_cast<char>(byte));
    std::string expected = "accepted";
    // A lone space or dot is also the name's last character, so the ending rule decides.
    if (byte == ' ' || byte == '.') {
      expected = message::invalid_name;
    } else if (byte < 0x20 || byte > 0x7E ||
               std::string("<>:\"/\\|?*").find(name) != std::string::npos) {
      expected = message::unsafe_name;
    }
    EXPECT_EQ(verdict(name), expected);
    // In the middle of a name the same byte breaks only the character rules.
    const std::string inside = "a" + name + "b";
    // For example, "." is invalid alone but "a.b" is accepted, while "<" is unsafe in both places.
    EXPECT_EQ(verdict(inside), expected == message::invalid_name ? "accepted" : expected);
  }
}

TEST(check_entry_name, reserves_com_and_lpt_only_with_digits_1_to_9) {
  for (const std::string prefix : {"com", "lpt", "COM", "Lpt"}) {
    // Starts after the space, which would be a trailing space in the bare stem but not once an
    // extension follows.
    for (char digit = '!'; digit <= '~'; ++digit) {
      const std::string stem = prefix + digit;
      SCOPED_TRACE(stem);
      std::string expected = "accepted";
      if (digit >= '1' && digit <= '9') {
        expected = message::reserved_name;
      } else if (std::string("<>:\"/\\|?*").find(digit) != std::string::npos) {
        expected = message::unsafe_name;
      } else if (digit == '.') {
        expected = message::invalid_name;
      }
      EXPECT_EQ(verdict(stem), expected);
      // With a dot the two forms differ: "com." ends in a dot and is invalid, but in "com..txt"
      // that dot is no longer last. For the other characters an extension changes nothing:
      // "com1.txt" stays reserved and "com0.txt" accepted.
      if (digit != '.') {
        EXPECT_EQ(verdict(stem + ".txt"), expected);
      }
    }
  }
}

}  // namespace
}  // namespace zorit
