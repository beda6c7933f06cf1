/*
 * Plans benchmark discs as lists of files and turns a plan into a disc image or a folder tree.
 * Three functions build plans: each puts the demo executable first, then adds files in loops that
 * fix paths from counters, while one seeded number sequence supplies sizes, content seeds and some
 * name parts. The plan holds no file data, only a seed per file. build_image and write_tree both
 * derive the bytes from that seed, so the two outputs match as long as they keep using the same
 * content function.
 */
#include "disc_generator.h"

#include <fstream>
#include <set>
#include <stdexcept>

#include "disc/layout.h"
#include "support/disc/demo_disc.h"

namespace zorit::bench {
namespace {

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = 1024 * kib;

// The standard distributions differ between libraries; this generator gives the same discs
// everywhere.
class sequence {
 public:
  explicit sequence(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // This is splitmix64. The odd step takes the state through all 2^64 values before it repeats,
    // and the mixing below spreads each state's bits over the result.
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform enough in [low, high] for sizes and choices.
  std::uint64_t between(std::uint64_t low, std::uint64_t high) {
    // Both ends are included: 1 to 16 KiB spans 15,361 values. high must not be below low, and the
    // full 64-bit range would wrap the divisor to zero.
    return low + next() % (high - low + 1);
  }
  template <typename T, std::size_t n>
  const T& pick(const T (&items)[n]) {
    return items[next() % n];
  }

 private:
  std::uint64_t state_;
};

std::string numbered(const std::string& stem, std::uint64_t number, int digits,
                     const std::string& extension) {
  std::string digits_text = std::to_string(number);
  // The min keeps the unsigned subtraction from wrapping: 7 with three digits becomes 007, while
  // 1234 with three digits gets no zeros and stays whole.
  digits_text.insert(
      0, static_cast<std::size_t>(digits) - std::min<std::size_t>(digits_text.size(), digits), '0');
  return stem + digits_text + extension;
}

void add(disc_plan& plan, sequence& random, std::string path, std::uint64_t size) {
  // The content seed is drawn after the size, which the caller has already drawn as an argument.
  // An added file therefore shifts the numbers of all files after it.
  plan.files.push_back({std::move(path), size, random.next(), false});
}

}  // namespace

std::uint64_t disc_plan::total_bytes() const {
  std::uint64_t total = 0;
  for (const generated_file& file : files) {
    total += file.size;
  }
  return total;
}

std::uint64_t disc_plan::entry_count() const {
  std::set<std::string> directories;
  for (const generated_file& file : files) {
    // Each slash ends one ancestor: "data/world01/movie00.bik" yields "data" and "data/world01",
    // and the set drops repeats from sibling files.
    for (auto slash = file.path.find('/'); slash != std::string::npos;
         slash = file.path.find('/', slash + 1)) {
      directories.insert(file.path.substr(0, slash));
    }
  }
  return files.size() + directories.size();
}

disc_plan realistic_disc(std::uint64_t seed) {
  sequence random(seed);
  disc_plan plan;
  // The executable takes no number from the sequence. Its size is recorded for total_bytes(),
  // while its bytes come from demo_executable().
  plan.files.push_back({"default.xex", zorit::test::demo_executable_identity().size, 0, true});

  // 20 movies of 30 to 50 MiB and 180 level archives of 1 to 12 MiB, spread over 8 folders.
  static const char* const kinds[] = {"geometry", "textures", "sounds", "lights", "navmesh"};
  for (std::uint64_t i = 0; i < 200; ++i) {
    const std::string folder = "data/" + numbered("world", i % 8 + 1, 2, "") + "/";
    if (i < 20) {
      add(plan, random, folder + numbered("movie", i, 2, ".bik"),
          random.between(30 * mib, 50 * mib));
    } else {
      // The counter runs on from the movies, so archives start at 020 and their names stay
      // distinct whichever kind is picked.
      add(plan, random, folder + numbered(random.pick(kinds), i, 3, ".pak"),
          random.between(1 * mib, 12 * mib));
    }
  }

  // 4,000 small files in 100 folders two levels below data/scripts.
  static const char* const groups[] = {"ai",    "ui",      "quests", "combat", "npc",
                                       "items", "effects", "maps",   "dialog", "shaders"};
  static const char* const extensions[] = {".lua", ".xml", ".cfg", ".txt", ".bin"};
  for (std::uint64_t i = 0; i < 4000; ++i) {
    // The two digits of i vary independently, which gives 100 folders of 40 files: 1234 goes to
    // npc/set03. Using i % 10 for both would reach only 10 folders.
    const std::string folder = std::string("data/scripts/") + groups[i % 10] + "/" +
                               numbered("set", i / 10 % 10, 2, "") + "/";
    add(plan, random, folder + numbered("script_", i, 4, random.pick(extensions)),
        random.between(1 * kib, 16 * kib));
  }

  // A flat folder of a thousand small files.
  for (std::uint64_t i = 0; i < 1000; ++i) {
    add(plan, random, "data/strings/" + numbered("string_", i, 4, ".txt"),
        random.between(1 * kib, 16 * kib));
  }
  return plan;
}

disc_plan large_disc(std::uint64_t seed) {
  sequence random(seed);
  disc_plan plan;
  plan.files.push_back({"default.xex", zorit::test::demo_executable_identity().size, 0, true});
  // 24 movies of 200 to 360 MiB and 200 level archives of 1 to 12 MiB, spread over 8 folders.
  static const char* const kinds[] = {"geometry", "textures", "sounds", "lights", "navmesh"};
  for (std::uint64_t i = 0; i < 224; ++i) {
    // The 24 movies fall three to a folder and the 200 archives 25 to a folder. Mean sizes of 280
    // and 6.5 MiB give about 8,020 MiB.
    const std::string folder = "data/" + numbered("world", i % 8 + 1, 2, "") + "/";
    if (i < 24) {
      add(plan, random, folder + numbered("movie", i, 2, ".bik"),
          random.between(200 * mib, 360 * mib));
    } else {
      add(plan, random, folder + numbered(random.pick(kinds), i, 3, ".pak"),
          random.between(1 * mib, 12 * mib));
    }
  }
  // 4,000 small files in 40 folders.
  static const char* const extensions[] = {".lua", ".xml", ".cfg", ".txt", ".bin"};
  for (std::uint64_t i = 0; i < 4000; ++i) {
    add(plan, random,
        "data/scripts/" + numbered("set", i % 40, 2, "") + "/" +
            numbered("script_", i, 4, random.pick(extensions)),
        random.between(1 * kib, 16 * kib));
  }
  return plan;
}

disc_plan many_entries_disc(std::uint64_t seed) {
  sequence random(seed);
  disc_plan plan;
  plan.files.push_back({"default.xex", zorit::test::demo_executable_identity().size, 0, true});
  // default.xex, data, 400 folders of 248 files each and 398 files directly in data, each of
  // at most one sector.
  constexpr std::uint64_t folders = 400;
  constexpr std::uint64_t files_per_folder = 248;
  constexpr std::uint64_t loose_files = 398;
  for (std::uint64_t f = 0; f < folders; ++f) {
    const std::string folder = "data/" + numbered("pack", f, 3, "");
    for (std::uint64_t i = 0; i < files_per_folder; ++i) {
      // Sizes start at 1, so no file is empty.
      add(plan, random, folder + "/" + numbered("asset_", i, 3, ".bin"),
          random.between(1, sector_size));
    }
  }
  for (std::uint64_t i = 0; i < loose_files; ++i) {
    add(plan, random, "data/" + numbered("loose_", i, 3, ".bin"), random.between(1, sector_size));
  }
  // 400 * 248 + 398 + 1 is 99,599 files, and data with its 400 folders adds 401 directories. Names
  // don't depend on the seed, so a mismatch means the constants were changed.
  if (plan.entry_count() != 100000) {
    throw std::logic_error("the many-entries disc must hold exactly 100,000 entries");
  }
  return plan;
}

zorit::test::built_image build_image(const disc_plan& plan) {
  zorit::test::image_builder builder;
  builder.order(zorit::test::data_order::path_order);
  for (const generated_file& file : plan.files) {
    if (file.demo_executable) {
      builder.file(file.path, zorit::test::demo_executable());
    } else {
      // The builder gets a content function, not the bytes, made from the same seed that
      // write_tree uses.
      builder.file(file.path, file.size, zorit::test::pseudo_random_content(file.seed));
    }
  }
  return builder.build();
}

// Existing files of the same name are overwritten, but others under root stay, so a caller that
// needs an exact tree clears it first.
void write_tree(const disc_plan& plan, const std::filesystem::path& root) {
  zorit::test::bytes chunk;
  for (const generated_file& file : plan.files) {
    const std::filesystem::path target = root / std::filesystem::path(file.path);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (file.demo_executable) {
      chunk = zorit::test::demo_executable();
      out.write(reinterpret_cast<const char*>(chunk.data()),
                static_cast<std::streamsize>(chunk.size()));
    } else {
      const auto fill = zorit::test::pseudo_random_content(file.seed);
      // Pieces of at most 1 MiB bound the memory used: 2.5 MiB is written as 1, 1 and 0.5 MiB,
      // with done as the offset into the content. An empty file skips the loop but is still
      // created.
      for (std::uint64_t done = 0; done < file.size;) {
        chunk.resize(static_cast<std::size_t>(std::min(file.size - done, mib)));
        fill(done, chunk);
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  static_cast<std::streamsize>(chunk.size()));
        done += chunk.size();
      }
    }
    // Closing flushes the last buffered bytes, so the check must follow it. Stream errors persist,
    // so this one check also covers a failed open or an earlier write.
    out.close();
    if (!out) {
      throw std::runtime_error("cannot write " + target.string());
    }
  }
}

}  // namespace zorit::bench
