// Writes the walk fuzzer's seed corpus into the folder given as its argument: every small
// shape of the walk's tests in the laid-out form (walk_input.h), and a few images of the
// partition scan, some of them raw. Run it after adding shapes and commit the result as
// fuzz/corpus/.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/ascii.h"
#include "disc/coding.h"
#include "disc/layout.h"
#include "support/disc/image_builder.h"
#include "support/disc/walk_shapes.h"
#include "walk_input.h"

namespace {

using zorit::fuzz::bytes;
namespace fuzz = zorit::fuzz;

void save(const std::filesystem::path& folder, const std::string& name, const bytes& input) {
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(input.data()),
            static_cast<std::streamsize>(input.size()));
  if (!out) {
    throw std::runtime_error("cannot write seed " + name);
  }
}

std::size_t candidate_index(std::uint64_t base) {
  const auto& offsets = zorit::game_partition_offsets;
  const auto found = std::find(offsets.begin(), offsets.end(), base);
  if (found == offsets.end()) {
    throw std::runtime_error("partition base is no candidate");
  }
  return static_cast<std::size_t>(found - offsets.begin());
}

// The laid-out input for a built image: its descriptor, compactly when it is well formed,
// and everything after it in its partition. Proves that the input decodes to the
// image's bytes.
bytes laid_out(const zorit::test::built_image& image) {
  const std::uint64_t base = image.partition_base();
  const std::uint64_t payload_start = base + fuzz::payload_offset_in_partition;
  if (image.size() < payload_start) {
    throw std::runtime_error("image ends inside its descriptor");
  }
  const bytes descriptor = image.read(image.descriptor(), zorit::volume_descriptor::encoded_size);
  const bytes payload = image.read(payload_start, image.size() - payload_start);
  const auto fields = zorit::volume_descriptor::decode(
      zorit::checked_record<zorit::volume_descriptor::encoded_size>(descriptor, 0));
  const std::uint32_t root_sector = fields.root_sector;
  const std::uint32_t root_size = fields.root_size;
  const bytes input =
      descriptor == fuzz::well_formed_descriptor(root_sector, root_size)
          ? fuzz::encode_laid_out(candidate_index(base), root_sector, root_size, payload)
          : fuzz::encode_laid_out_verbatim(candidate_index(base), descriptor, payload);
  const fuzz::image_layout decoded = fuzz::decode_walk_input(input);
  if (decoded.size != image.size() ||
      decoded.read(image.descriptor(), decoded.size - image.descriptor()) !=
          image.read(image.descriptor(), image.size() - image.descriptor())) {
    throw std::runtime_error("laid-out input does not reproduce the image");
  }
  return input;
}

bytes raw(const zorit::test::built_image& image) {
  return fuzz::encode_raw(image.read(0, image.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_walk_corpus <output-folder>\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    std::size_t count = 0;
    for (const zorit::test::walk_shape& shape : zorit::test::walk_shapes()) {
      if (shape.seed) {
        save(folder, shape.name, laid_out(shape.build()));
        ++count;
      }
    }

    // The partition scan: each candidate with nothing after its descriptor (at 0 that is the
    // smallest image that opens), and descriptors that are skipped, damaged or come second.
    using zorit::test::image_builder;
    for (std::size_t c = 0; c < zorit::game_partition_offsets.size(); ++c) {
      save(folder, "descriptor_only_" + std::to_string(c),
           laid_out(image_builder().partition_offset(zorit::game_partition_offsets[c]).build()));
      ++count;
    }
    const auto with_descriptors = [](const bytes& first, const bytes& second) {
      zorit::test::built_image image = image_builder().file("a.bin", {1}).build();
      image.patch(image.descriptor(), first);
      image.patch(zorit::game_partition_offsets[1] + zorit::descriptor_offset, second);
      return image;
    };
    const bytes good =
        zorit::test::encode_descriptor(zorit::descriptor_sector + 1, zorit::sector_size);
    bytes lower_head = good;
    const auto head = lower_head.begin() + zorit::volume_descriptor::head_magic_at;
    std::transform(head, head + zorit::volume_magic.size(), head,
                   [](std::uint8_t b) { return zorit::ascii_lower(b); });
    bytes damaged_tail = good;
    damaged_tail.back() = 'a';  // the tail magic's last byte
    save(folder, "second_descriptor_never_read", laid_out(with_descriptors(good, good)));
    save(folder, "lower_case_head_then_good", laid_out(with_descriptors(lower_head, good)));
    save(folder, "damaged_tail_then_good", laid_out(with_descriptors(damaged_tail, good)));
    count += 3;

    // Raw images: the smallest image that opens, one byte short of it, and a small disc.
    zorit::test::built_image smallest = image_builder().build();
    save(folder, "raw_smallest_image", raw(smallest));
    smallest.resize(smallest.size() - 1);
    save(folder, "raw_one_byte_short", raw(smallest));
    save(folder, "raw_sort_order", raw(zorit::test::find_walk_shape("sort_order").build()));
    count += 3;
    std::printf("wrote %zu seeds to %s\n", count, folder.string().c_str());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make_walk_corpus: %s\n", failure.what());
    return 1;
  }
  return 0;
}
