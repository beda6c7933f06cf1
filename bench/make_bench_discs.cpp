// Writes the benchmark discs into a folder, each as an image and as a plain folder tree:
//   zorit_disc_generator <folder> [realistic] [many] [large]
// realistic.iso + realistic-tree/ (about 2 GiB), many.iso + many-tree/ (100,000 entries),
// large.iso + large-tree/ (about 8 GiB). With no disc named, the first two are written. A disc's
// "<name>.done" file marks it complete.
#include <fstream>
#include <iostream>
#include <string>

#include "disc_generator.h"

namespace {

constexpr std::uint64_t realistic_seed = 20261215;
constexpr std::uint64_t many_seed = 100000;
constexpr std::uint64_t large_seed = 20261218;

void write_disc(const std::filesystem::path& folder, const std::string& name,
                const zorit::bench::disc_plan& plan) {
  const auto done = folder / (name + ".done");
  std::filesystem::remove(done);
  std::filesystem::remove_all(folder / (name + "-tree"));
  zorit::bench::build_image(plan).write(folder / (name + ".iso"));
  zorit::bench::write_tree(plan, folder / (name + "-tree"));
  std::ofstream(done) << plan.files.size() << " files, " << plan.entry_count() << " entries, "
                      << plan.total_bytes() << " bytes\n";
  std::cout << name << ": " << plan.files.size() << " files, " << plan.entry_count() << " entries, "
            << plan.total_bytes() << " bytes\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: zorit_disc_generator <folder> [realistic] [many] [large]\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const bool all = argc == 2;
    for (int i = 2; i < argc; ++i) {
      const std::string name = argv[i];
      if (name != "realistic" && name != "many" && name != "large") {
        std::cerr << "unknown disc: " << name << "\n";
        return 2;
      }
    }
    const auto wanted = [&](const std::string& name) {
      for (int i = 2; i < argc; ++i) {
        if (argv[i] == name) {
          return true;
        }
      }
      return all && name != "large";
    };
    if (wanted("realistic")) {
      write_disc(folder, "realistic", zorit::bench::realistic_disc(realistic_seed));
    }
    if (wanted("many")) {
      write_disc(folder, "many", zorit::bench::many_entries_disc(many_seed));
    }
    if (wanted("large")) {
      write_disc(folder, "large", zorit::bench::large_disc(large_seed));
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
