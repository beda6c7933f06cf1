// Measures whether a flush of the file system holds up direct writes made beside it, which
// decides how much a write-out behind the copy (import/write_behind.h) can overlap with the
// copy's own writes on a machine (Linux only):
//   zorit_flush_stall <folder> [MiB] [rounds]
// Writes MiB (default 1024) in 1 MiB direct writes to a file in <folder>, four ways: into a new
// file and over the same file's blocks, each without a flush and with a thread calling
// `syncfs` every 25 ms, as the write-behind does. The ways alternate their order from round to
// round (default 4 rounds); each starts after a `syncfs`. Prints, per way, the medians of the
// writes' time, of the longest single write and of the time to the end of a final `syncfs`.
// Where a flush holds the writes up, the longest write is about as long as a flush, and the
// writes with flushes take longer than the writes and one flush at the end.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/aligned_buffer.h"
#include "platform/native_handle.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr std::size_t piece = std::size_t{1} << 20;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "zorit_flush_stall: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct timing {
  double writes = 0;   // all the writes
  double longest = 0;  // the longest single write
  double total = 0;    // the writes and the final syncfs
};

timing write_once(const std::filesystem::path& file, int folder, std::size_t pieces,
                  bool into_new_file, bool with_flushes) {
  if (into_new_file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  if (::syncfs(folder) != 0) {
    fail("syncfs");
  }
  const zorit::platform::native_handle out(
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_DIRECT | O_CLOEXEC, 0644));
  if (!out) {
    fail("open " + file.string());
  }
  // The import's own kind of copy buffer, on large pages where the system has them.
  const zorit::platform::aligned_buffer buffer(piece);
  const std::span<std::uint8_t> bytes = buffer.bytes();
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0x5a});

  std::atomic<bool> stopping{false};
  std::thread flusher;
  if (with_flushes) {
    flusher = std::thread([&] {
      while (!stopping.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ::syncfs(folder);
      }
    });
  }
  timing measured;
  const auto start = clock_type::now();
  for (std::size_t i = 0; i < pieces; ++i) {
    const auto write_start = clock_type::now();
    if (::pwrite(static_cast<int>(out.get()), bytes.data(), piece, static_cast<off_t>(i * piece)) !=
        static_cast<ssize_t>(piece)) {
      fail("pwrite " + file.string());
    }
    measured.longest = std::max(measured.longest, seconds_since(write_start));
  }
  measured.writes = seconds_since(start);
  stopping = true;
  if (flusher.joinable()) {
    flusher.join();
  }
  if (::syncfs(folder) != 0) {
    fail("syncfs");
  }
  measured.total = seconds_since(start);
  return measured;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: zorit_flush_stall <folder> [MiB] [rounds]\n");
    return 2;
  }
  const std::filesystem::path folder_path = argv[1];
  const std::size_t pieces = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 4;
  if (pieces == 0 || rounds <= 0) {
    std::fprintf(stderr, "zorit_flush_stall: MiB and rounds are counted from 1\n");
    return 2;
  }
  const zorit::platform::native_handle folder(
      ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    fail("open " + folder_path.string());
  }
  const std::filesystem::path file = folder_path / "zorit_flush_stall.data";

  struct way {
    const char* name;
    bool into_new_file;
    bool with_flushes;
    std::vector<timing> timings;
  };
  std::array<way, 4> ways{{{"new file", true, false, {}},
                           {"new file, syncfs every 25 ms", true, true, {}},
                           {"over its blocks", false, false, {}},
                           {"over its blocks, syncfs every 25 ms", false, true, {}}}};
  for (int round = 0; round < rounds; ++round) {
    // Each way writes over blocks that the previous way wrote, in either order.
    for (std::size_t i = 0; i < ways.size(); ++i) {
      way& next = ways[round % 2 ? ways.size() - 1 - i : i];
      if (!next.into_new_file && !std::filesystem::exists(file)) {
        write_once(file, static_cast<int>(folder.get()), pieces, true, false);
      }
      next.timings.push_back(write_once(file, static_cast<int>(folder.get()), pieces,
                                        next.into_new_file, next.with_flushes));
    }
  }
  std::error_code ignored;
  std::filesystem::remove(file, ignored);

  std::printf("%zu MiB in 1 MiB direct writes, medians of %d rounds\n", pieces, rounds);
  std::printf("%-38s %10s %14s %18s\n", "way", "writes", "longest write", "with last syncfs");
  for (const way& each : ways) {
    std::vector<double> writes, longest, total;
    for (const timing& t : each.timings) {
      writes.push_back(t.writes);
      longest.push_back(t.longest);
      total.push_back(t.total);
    }
    std::printf("%-38s %8.2f s %11.0f ms %16.2f s\n", each.name, median(writes),
                median(longest) * 1000, median(total));
  }
  return 0;
}
