// Opening a disc image and walking its whole directory tree into the sorted file list, for
// discs of 1,000, 10,000 and 100,000 entries (the most a disc may hold). Files are empty:
// the walk never reads file data, so only the directory extents count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "support/disc/walk_shapes.h"
#include "support/host/temp_dir.h"

namespace {

// One image per shape, written once and kept for the whole run.
const std::filesystem::path& image_of(std::size_t entries, std::size_t per_directory) {
  static zorit::test::temp_dir folder;
  static std::map<std::pair<std::size_t, std::size_t>, std::filesystem::path> images;
  auto& path = images[{entries, per_directory}];
  if (path.empty()) {
    path =
        folder / ("walk-" + std::to_string(entries) + "-" + std::to_string(per_directory) + ".iso");
    zorit::test::wide_tree(entries, per_directory).build().write(path);
  }
  return path;
}

// Arguments: entries in all, entries per directory.
void open_and_walk(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  const auto per_directory = static_cast<std::size_t>(state.range(1));
  const std::filesystem::path& path = image_of(entries, per_directory);
  std::size_t files = 0;
  for (auto _ : state) {
    const zorit::disc_image image(path);
    const auto list = zorit::list_files(image);
    files = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.SetComplexityN(static_cast<std::int64_t>(entries));
  state.counters["files"] = static_cast<double>(files);
  // Time per entry: the cost over the entries, inverted to seconds per entry.
  state.counters["per_entry"] = benchmark::Counter(
      static_cast<double>(entries),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Entries in all, at a fixed number per directory: the complexity fits one family each.
template <std::int64_t per_directory>
void entry_counts(benchmark::internal::Benchmark* family) {
  family->ArgNames({"entries", "per_dir"});
  for (const std::int64_t entries : {1000, 10000, 100000}) {
    family->Args({entries, per_directory});
  }
  family->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
}

BENCHMARK(open_and_walk)->Apply(entry_counts<1000>);
BENCHMARK(open_and_walk)->Apply(entry_counts<100>);

}  // namespace

BENCHMARK_MAIN();
