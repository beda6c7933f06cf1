// The import's progress line on a terminal: percent, bytes done and total, throughput, time
// left and the file being copied, redrawn in place at most ten times a second (or a message in
// its place, such as what the import waits for), and erased before the command's result or
// failure line, so that only those lines remain.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace zorit::cli {

// The line for `done` of `total` bytes after `elapsed_seconds` of copying, at most
// `columns` - 1 characters wide (the last column is left free so that the terminal does not
// wrap); the file's path is shortened from the left to fit.
std::string format_progress_line(std::uint64_t done, std::uint64_t total, double elapsed_seconds,
                                 std::string_view file, int columns);

class progress_line {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds redraw_interval{100};

  // `columns` gives the terminal's width (0 when unknown); it is asked at each redraw.
  progress_line(std::ostream& terminal, std::function<int()> columns);
  ~progress_line();
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;

  void file_started(const std::filesystem::path& disc_path);
  // Redraws when nothing was drawn yet or the last redraw is redraw_interval old.
  void update(std::uint64_t done, std::uint64_t total);
  // Draws `message` in the line's place at once, shortened to fit like the line; it stays until
  // the next redraw or the erase.
  void show(std::string_view message);
  // Erases the line; the cursor is left at the start of the empty line, where it always waits.
  void clear();

 private:
  void draw(std::uint64_t done, std::uint64_t total, clock::time_point now);
  void draw_text(const std::string& line);

  std::ostream& terminal_;
  std::function<int()> columns_;
  std::string file_;
  bool started_ = false;
  clock::time_point start_{};
  clock::time_point last_draw_{};
  std::size_t drawn_width_ = 0;
};

}  // namespace zorit::cli
