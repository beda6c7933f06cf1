#include "walk_input.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "disc/disc_image.h"

namespace zorit::fuzz {
namespace {

constexpr std::string_view magic = "MICROSOFT*XBOX*MEDIA";
constexpr std::size_t descriptor_size = 2048;
constexpr std::size_t root_fields_size = 8;

std::uint32_t u32_at(std::span<const std::uint8_t> data, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t byte = at + i < data.size() ? data[at + i] : 0;
    value |= byte << (8 * i);
  }
  return value;
}

}  // namespace

bytes image_layout::read(std::uint64_t offset, std::uint64_t length) const {
  bytes out(static_cast<std::size_t>(length), 0);
  for (const segment& s : segments) {
    const std::uint64_t from = std::max(offset, s.offset);
    const std::uint64_t to = std::min(offset + length, s.offset + s.data.size());
    if (from < to) {
      std::copy(s.data.begin() + static_cast<std::ptrdiff_t>(from - s.offset),
                s.data.begin() + static_cast<std::ptrdiff_t>(to - s.offset),
                out.begin() + static_cast<std::ptrdiff_t>(from - offset));
    }
  }
  return out;
}

void image_layout::write(const std::filesystem::path& path) const {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const segment& s : segments) {
      out.seekp(static_cast<std::streamoff>(s.offset));
      out.write(reinterpret_cast<const char*>(s.data.data()),
                static_cast<std::streamsize>(s.data.size()));
    }
    if (!out) {
      throw std::runtime_error("cannot write the fuzz image " + path.string());
    }
  }
  std::filesystem::resize_file(path, size);
}

bytes well_formed_descriptor(std::uint32_t root_sector, std::uint32_t root_size) {
  bytes out(descriptor_size, 0);
  std::copy(magic.begin(), magic.end(), out.begin());
  std::copy(magic.begin(), magic.end(), out.begin() + 2028);
  for (std::size_t i = 0; i < 4; ++i) {
    out[20 + i] = static_cast<std::uint8_t>(root_sector >> (8 * i));
    out[24 + i] = static_cast<std::uint8_t>(root_size >> (8 * i));
  }
  return out;
}

image_layout decode_walk_input(std::span<const std::uint8_t> input) {
  image_layout layout;
  if (input.empty()) {
    return layout;
  }
  const std::uint8_t form = input[0];
  std::span<const std::uint8_t> rest = input.subspan(1);
  if ((form & laid_out_form) == 0) {
    layout.segments.push_back({0, bytes(rest.begin(), rest.end())});
    layout.size = rest.size();
    return layout;
  }
  const std::uint64_t base = game_partition_offsets[(form & 0x07) % game_partition_offsets.size()];
  bytes descriptor;
  if ((form & verbatim_descriptor) != 0) {
    const std::size_t taken = std::min(rest.size(), descriptor_size);
    descriptor.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(taken));
    descriptor.resize(descriptor_size, 0);
    rest = rest.subspan(taken);
  } else {
    descriptor = well_formed_descriptor(u32_at(rest, 0), u32_at(rest, 4));
    rest = rest.subspan(std::min(rest.size(), root_fields_size));
  }
  layout.segments.push_back({base + descriptor_offset_in_partition, std::move(descriptor)});
  layout.segments.push_back({base + payload_offset_in_partition, bytes(rest.begin(), rest.end())});
  layout.size = base + payload_offset_in_partition + rest.size();
  return layout;
}

bytes encode_raw(std::span<const std::uint8_t> image) {
  bytes out(1 + image.size(), 0x00);
  std::copy(image.begin(), image.end(), out.begin() + 1);
  return out;
}

bytes encode_laid_out(std::size_t candidate, std::uint32_t root_sector, std::uint32_t root_size,
                      std::span<const std::uint8_t> payload) {
  bytes out(1 + root_fields_size + payload.size());
  out[0] = static_cast<std::uint8_t>(laid_out_form | candidate);
  for (std::size_t i = 0; i < 4; ++i) {
    out[1 + i] = static_cast<std::uint8_t>(root_sector >> (8 * i));
    out[5 + i] = static_cast<std::uint8_t>(root_size >> (8 * i));
  }
  std::copy(payload.begin(), payload.end(), out.begin() + 1 + root_fields_size);
  return out;
}

bytes encode_laid_out_verbatim(std::size_t candidate, std::span<const std::uint8_t> descriptor,
                               std::span<const std::uint8_t> payload) {
  bytes out(1 + descriptor_size + payload.size(), 0);
  out[0] = static_cast<std::uint8_t>(laid_out_form | verbatim_descriptor | candidate);
  std::copy_n(descriptor.begin(), std::min(descriptor.size(), descriptor_size), out.begin() + 1);
  std::copy(payload.begin(), payload.end(), out.begin() + 1 + descriptor_size);
  return out;
}

}  // namespace zorit::fuzz
