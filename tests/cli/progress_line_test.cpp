#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zorit::cli {
namespace {

constexpr std::uint64_t mib = 1048576;
constexpr std::uint64_t gib = 1024 * mib;

TEST(format_progress_line, shows_percent_bytes_throughput_time_left_and_the_file) {
  struct line_case {
    std::uint64_t done;
    std::uint64_t total;
    double seconds;
    const char* file;
    int columns;
    std::string expected;
  };
  const line_case cases[] = {
      {0, 6 * gib, 0.0, "data/level1.pak", 80,
       "  0%  0 B / 6.0 GiB  -- /s  --:-- left  data/level1.pak"},
      {3 * gib, 6 * gib, 30.0, "data/level1.pak", 80,
       " 50%  3.0 GiB / 6.0 GiB  102.4 MiB/s  0:30 left  data/level1.pak"},
      {mib, 6 * gib, 1.0, "x", 80, "  0%  1.0 MiB / 6.0 GiB  1.0 MiB/s  1:42:23 left  x"},
      {6 * gib - 1, 6 * gib, 60.0, "", 80, " 99%  6.0 GiB / 6.0 GiB  102.4 MiB/s  0:00 left"},
      {1000, 1000, 0.2, "z", 0, "100%  1000 B / 1000 B  -- /s  --:-- left  z"},
      {0, 0, 0.0, "", 80, "100%  0 B / 0 B  -- /s  --:-- left"},
      // Shortened from the left to fit one column less than the terminal's width.
      {3 * gib, 6 * gib, 30.0, "data/sound/music.bin", 60,
       " 50%  3.0 GiB / 6.0 GiB  102.4 MiB/s  0:30 left  ...sic.bin"},
      {3 * gib, 6 * gib, 30.0, "data/sound/music.bin", 53,
       " 50%  3.0 GiB / 6.0 GiB  102.4 MiB/s  0:30 left"},
      {3 * gib, 6 * gib, 30.0, "data/sound/music.bin", 20, " 50%  3.0 GiB / 6.0"},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(format_progress_line(c.done, c.total, c.seconds, c.file, c.columns), c.expected);
  }
}

TEST(progress_line, draws_in_place_and_erases_what_it_drew) {
  std::ostringstream terminal;
  int asked = 0;
  {
    progress_line line(terminal, [&] {
      ++asked;
      return 70;
    });
    line.file_started("level1.pak");
    line.update(0, 200);
    const std::string drawn = format_progress_line(0, 200, 0.0, "level1.pak", 70);
    EXPECT_EQ(terminal.str(), "\r" + drawn + "\r");
    line.clear();
    EXPECT_EQ(terminal.str(), "\r" + drawn + "\r\r" + std::string(drawn.size(), ' ') + "\r");
    line.clear();
  }
  EXPECT_EQ(asked, 1);
  // Nothing drawn, nothing erased.
  std::ostringstream untouched;
  {
    progress_line line(untouched, [] { return 70; });
  }
  EXPECT_EQ(untouched.str(), "");
}

// A message in the line's place (what the import waits for): drawn at once over the progress,
// shortened to fit, and erased like the line.
TEST(progress_line, a_message_takes_the_line_s_place_until_it_is_erased) {
  std::ostringstream terminal;
  int columns = 70;
  progress_line line(terminal, [&] { return columns; });
  line.file_started("level1.pak");
  line.update(0, 200);
  const std::string drawn = format_progress_line(0, 200, 0.0, "level1.pak", 70);
  const std::string message = "Waiting for a program";
  line.show(message);
  EXPECT_EQ(terminal.str(), "\r" + drawn + "\r" + "\r" + message +
                                std::string(drawn.size() - message.size(), ' ') + "\r");
  const std::string before = terminal.str();
  columns = 8;
  line.show(message);
  line.clear();
  EXPECT_EQ(terminal.str(), before + "\rWaiting" + std::string(message.size() - 7, ' ') + "\r" +
                                "\r" + std::string(7, ' ') + "\r");
}

}  // namespace
}  // namespace zorit::cli
