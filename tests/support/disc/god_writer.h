// Test support: writes a disc's game partition as a Games on Demand container, the way a
// converter does (the plain layout: start block 0, no enhanced bit), to a header file and its
// data folder or into memory; and re-signs a header after a test changed it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "support/disc/image_builder.h"

namespace zorit::test {

// Fills `out` with the partition's bytes from `offset`.
using volume_reader = std::function<void(std::uint64_t offset, std::span<std::uint8_t> out)>;

// A container held in memory: the header file and each data file.
struct god_files {
  bytes header;
  std::vector<bytes> data;
};

// The container of a partition of `volume_size` bytes (not 0). `magic` is "CON ", "LIVE" or
// "PIRS".
god_files make_god_container(std::uint64_t volume_size, const volume_reader& volume,
                             const std::string& magic = "CON ");

// Writes the container of `image`'s partition (from its base to its end) as the header file
// `header_path` and the folder "<header_path>.data", group by group, so that memory stays
// small for any disc. Returns the number of data files.
std::uint32_t write_god_container(const built_image& image,
                                  const std::filesystem::path& header_path,
                                  const std::string& magic = "CON ");

// The same for any partition of `volume_size` bytes (not 0) that `volume` serves.
std::uint32_t write_god_container(std::uint64_t volume_size, const volume_reader& volume,
                                  const std::filesystem::path& header_path,
                                  const std::string& magic = "CON ");

// The folder and the data files beside a header file.
std::filesystem::path god_data_folder_of(const std::filesystem::path& header_path);
std::filesystem::path god_data_file_of(const std::filesystem::path& header_path,
                                       std::uint32_t index);

// Puts the right digest of its own signed part at the header's digest field.
void sign_god_header(std::span<std::uint8_t> header);

// Gives the header file at `header_path` the title `title` (at most 64 UTF-16 units; the rest of
// the field NUL), as a converter writes it, and signs the header again.
void write_god_title(const std::filesystem::path& header_path, const std::u16string& title);

}  // namespace zorit::test
