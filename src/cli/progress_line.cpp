#include "cli/progress_line.h"

#include <cstdio>

namespace zorit::cli {
namespace {

constexpr int default_columns = 80;
constexpr double min_rate_seconds = 0.5;  // before this, a throughput figure is mostly noise

std::string format_bytes(double bytes) {
  static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) {
    return std::to_string(static_cast<std::uint64_t>(bytes)) + " B";
  }
  int unit = 0;
  bytes /= 1024;
  while (bytes >= 1024 && unit < 3) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
  return text;
}

std::string format_duration(double seconds) {
  const auto whole = static_cast<std::uint64_t>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned long long>(whole / 60 % 60),
                  static_cast<unsigned long long>(whole % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                  static_cast<unsigned long long>(whole % 60));
  }
  return text;
}

}  // namespace

std::string format_progress_line(std::uint64_t done, std::uint64_t total, double elapsed_seconds,
                                 std::string_view file, int columns) {
  const std::uint64_t percent = total == 0 ? 100 : (done >= total ? 100 : done * 100 / total);
  std::string line = std::to_string(percent) + "%";
  line.insert(0, 4 - std::min<std::size_t>(line.size(), 4), ' ');
  line += "  " + format_bytes(static_cast<double>(done)) + " / " +
          format_bytes(static_cast<double>(total));
  if (elapsed_seconds >= min_rate_seconds && done > 0) {
    const double rate = static_cast<double>(done) / elapsed_seconds;
    line += "  " + format_bytes(rate) + "/s  " +
            format_duration(static_cast<double>(total - std::min(done, total)) / rate) + " left";
  } else {
    line += "  -- /s  --:-- left";
  }

  const std::size_t width = static_cast<std::size_t>((columns > 1 ? columns : default_columns) - 1);
  if (line.size() >= width) {
    line.resize(width);
    return line;
  }
  // The file's path fills what is left, shortened from the left: its end names the file.
  const std::size_t room = width - line.size();
  if (!file.empty() && room > 2 + 3) {
    line += "  ";
    if (file.size() <= room - 2) {
      line += file;
    } else {
      line += "...";
      line += file.substr(file.size() - (room - 2 - 3));
    }
  }
  return line;
}

progress_line::progress_line(std::ostream& terminal, std::function<int()> columns)
    : terminal_(terminal), columns_(std::move(columns)) {}

progress_line::~progress_line() {
  clear();
}

void progress_line::file_started(const std::filesystem::path& disc_path) {
  file_ = disc_path.string();
}

void progress_line::update(std::uint64_t done, std::uint64_t total) {
  const clock::time_point now = clock::now();
  if (!started_) {
    started_ = true;
    start_ = now;
  } else if (now - last_draw_ < redraw_interval) {
    return;
  }
  draw(done, total, now);
}

void progress_line::show(std::string_view message) {
  const int columns = columns_ ? columns_() : 0;
  const std::size_t width = static_cast<std::size_t>((columns > 1 ? columns : default_columns) - 1);
  if (!started_) {
    started_ = true;
    start_ = clock::now();
  }
  draw_text(std::string(message.substr(0, width)));
}

void progress_line::draw(std::uint64_t done, std::uint64_t total, clock::time_point now) {
  last_draw_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  draw_text(format_progress_line(done, total, elapsed, file_, columns_ ? columns_() : 0));
}

void progress_line::draw_text(const std::string& line) {
  // The cursor waits at the line's start: what the terminal itself echoes meanwhile (the "^C"
  // of an interrupt) lands on this line, and the next redraw or the erase covers it. One write
  // per redraw.
  std::string text = '\r' + line;
  if (line.size() < drawn_width_) {
    text.append(drawn_width_ - line.size(), ' ');
  }
  text += '\r';
  terminal_ << text << std::flush;
  drawn_width_ = line.size();
}

void progress_line::clear() {
  if (!started_) {
    return;
  }
  terminal_ << '\r' + std::string(drawn_width_, ' ') + '\r' << std::flush;
  drawn_width_ = 0;
  started_ = false;
}

}  // namespace zorit::cli
