// Writes the container fuzzer's seed corpus into the folder given as its argument: small discs
// as containers (digests written, or left for the input's flags to fill in), a container over
// two data files, and the header and layout shapes the container refuses. Commit the result as
// fuzz/god_corpus/.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "disc/god_layout.h"
#include "god_input.h"
#include "support/disc/god_writer.h"
#include "support/disc/image_builder.h"

namespace {

namespace fuzz = zorit::fuzz;
namespace god = zorit::god;
using fuzz::god_bytes;

void save(const std::filesystem::path& folder, const std::string& name, const god_bytes& input) {
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(input.data()),
            static_cast<std::streamsize>(input.size()));
  if (!out) {
    throw std::runtime_error("cannot write seed " + name);
  }
}

zorit::test::god_files container_of(const zorit::test::built_image& image) {
  return zorit::test::make_god_container(image.size() - image.partition_base(),
                                         [&](std::uint64_t offset, std::span<std::uint8_t> out) {
                                           const auto part = image.read(
                                               image.partition_base() + offset, out.size());
                                           std::copy(part.begin(), part.end(), out.begin());
                                         });
}

std::vector<fuzz::god_input::data_file> files_of(const zorit::test::god_files& container) {
  std::vector<fuzz::god_input::data_file> files;
  for (const auto& data : container.data) {
    files.push_back({data.size(), data});
  }
  return files;
}

god_bytes seed(std::uint8_t flags, god_bytes header, std::vector<fuzz::god_input::data_file> files,
               bool clear_digests) {
  if (clear_digests) {
    // The flags fill them in again.
    std::fill_n(header.begin() + zorit::god_header::header_digest_at, god::digest_size, 0);
    std::fill_n(header.begin() + zorit::god_header::first_master_digest_at, god::digest_size, 0);
    for (auto& file : files) {
      std::fill_n(file.head.begin(), god::block_size, 0);
    }
  }
  return fuzz::encode_god_input(flags, static_cast<std::uint16_t>(header.size()),
                                std::span<const std::uint8_t>(header).first(fuzz::god_header_head),
                                files);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_god_corpus <output-folder>\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const auto small = zorit::test::image_builder()
                           .file("default.xex", zorit::test::pseudo_random_bytes(1, 3000))
                           .file("data/a.bin", zorit::test::pseudo_random_bytes(2, 5000))
                           .file("data/b/c.bin", {1, 2, 3})
                           .build();
    const auto container = container_of(small);
    const god_bytes& header = container.header;
    const auto files = files_of(container);
    const std::uint8_t all =
        fuzz::fix_data_digests | fuzz::fix_master_digests | fuzz::fix_header_digest;
    save(folder, "small_disc", seed(0, header, files, false));
    save(folder, "small_disc_digests_filled", seed(all, header, files, true));

    auto changed = header;
    changed[zorit::god_header::features_at] = god::enhanced_layout_bit;
    save(folder, "enhanced_layout", seed(fuzz::fix_header_digest, changed, files, false));
    changed = header;
    changed[zorit::god_header::start_block_at] = 1;
    save(folder, "start_block_1", seed(fuzz::fix_header_digest, changed, files, false));
    changed = header;
    changed[zorit::god_header::data_file_count_at] = 2;
    save(folder, "count_too_high", seed(fuzz::fix_header_digest, changed, files, false));
    save(folder, "header_short",
         fuzz::encode_god_input(0, 0x1000, std::span<const std::uint8_t>(header).first(0x400),
                                files));

    // A data block short of a full one at the end, and a file cut inside a sub-hash block.
    auto short_files = files;
    short_files[0].size -= 100;
    short_files[0].head.resize(static_cast<std::size_t>(short_files[0].size));
    save(folder, "last_block_short", seed(all, header, short_files, false));

    // Two data files: the first full (only its first groups given; zeros follow), the second
    // holding the small disc's bytes. The flags make every digest of the given bytes right.
    std::vector<fuzz::god_input::data_file> two = {
        {god::full_data_file_size, god_bytes(files[0].head.begin(), files[0].head.end())},
        files[0]};
    changed = header;
    changed[zorit::god_header::data_file_count_at] = 2;
    save(folder, "two_files", seed(all, changed, two, false));
    std::printf("wrote 8 seeds\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_god_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
