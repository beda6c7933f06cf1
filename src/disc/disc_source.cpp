#include "disc/disc_source.h"

#include "disc/game_partition.h"
#include "disc/god_container.h"

namespace zorit {

std::unique_ptr<byte_source> open_disc_source(const std::filesystem::path& path) {
  std::unique_ptr<byte_source> file = open_image_file(path);
  // A container's header file holds no partition: the container beside it serves the partition
  // itself, from its base. The header is looked at first, so that an image is scanned for its
  // partition once, by disc_image.
  if (is_god_header(*file) && !find_game_partition(*file)) {
    return open_god_container(*file, *god_data_folder(path));
  }
  return file;
}

std::optional<std::u16string> disc_title(const std::filesystem::path& path) {
  const std::unique_ptr<byte_source> file = open_image_file(path);
  if (is_god_header(*file) && !find_game_partition(*file)) {
    return god_title(*file);
  }
  return std::nullopt;
}

}  // namespace zorit
