// The one place that decides what a path given as a disc holds: an image file, or the header
// file of a Games on Demand container, whose data files lie in the folder beside it. A file that
// holds a game partition is an image; one that holds none but starts like a container's header
// (is_god_header) is a container; anything else is served as the file it is, for the partition
// scan of disc_image to refuse.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "disc/byte_source.h"

namespace zorit {

// The disc's bytes at `path`: the image file (open_image_file), or the container's partition
// (open_god_container with god_data_folder(path)). Raises, for the file: the "file_size"
// file_system_error when it cannot be opened or is not a regular file (a folder opens, empty),
// "Damaged XDVDFS descriptor", "Short disc read"; for a container: "Damaged Games on Demand
// container", "Unsupported Games on Demand container layout", the "file_size" file_system_error
// naming the data folder or a data file that cannot be opened, "Cannot initialize SHA-1" or
// "SHA-1 calculation failed" when the system cannot hash.
std::unique_ptr<byte_source> open_disc_source(const std::filesystem::path& path);

// The title that the disc at `path` carries, as open_disc_source decides what it is: a
// container's (god_title; empty when its header carries none), nothing for an image file. Opens
// the file alone, never the container's data files; raises as open_image_file.
std::optional<std::u16string> disc_title(const std::filesystem::path& path);

}  // namespace zorit
