#include "import/import_disc.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "disc/disc_image.h"
#include "disc/file_list.h"
#include "import/destination_check.h"
#include "platform/copy_range.h"
#include "platform/errors.h"
#include "platform/folder_tree.h"
#include "platform/image_input.h"
#include "platform/path_queries.h"
#include "platform/paths.h"
#include "verify/executable_check.h"

namespace zorit {
namespace {

constexpr const char* links_refused =
    "Import destination must not contain symbolic links or junctions";

// Raises the failure of a folder-tree call, if any: a link where a folder was needed is refused
// in the tool's own words, anything else is a file_system_error for `operation` and `path`.
void raise_tree_error(const std::error_code& error, const std::string& operation,
                      const std::filesystem::path& path) {
  if (error == platform::errc::link_in_path) {
    throw std::runtime_error(links_refused);
  }
  platform::raise_if(error, operation, path);
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  const platform::entry_kind kind = platform::status(path, error);
  platform::raise_if(error, "exists", path);
  return kind != platform::entry_kind::absent;
}

struct copy_job {
  const disc_image& image;
  const std::vector<disc_file>& files;
  std::uint64_t bytes_total = 0;
  const std::filesystem::path& destination;
  const platform::folder_handle& folder;
  const import_progress& progress;
  const executable_identity& expected;
  const import_hooks& hooks;
  // Set when a folder that this run made inside the destination was found replaced by another
  // (someone else's, maybe): the destination is then left as it is, theirs included.
  bool& found_foreign_folder;
};

// Fills the new destination folder and verifies it. Everything it opens is closed when it
// returns or raises, so the clean-up finds no handle inside the destination.
void copy_files(const copy_job& job) {
  std::error_code error;
  std::uint64_t available = 0;
  if (job.hooks.available_space) {
    available = job.hooks.available_space(job.destination);
  } else {
    available = platform::available_space(job.destination, error);
    platform::raise_if(error, "space", job.destination);
  }
  if (available < job.bytes_total) {
    throw std::runtime_error("Not enough free space to import the disc (about 5.8 GB required)");
  }

  platform::image_input input(job.image.file());
  std::vector<std::uint8_t> buffer(copy_buffer_size);
  std::uint64_t bytes_done = 0;
  const auto report = [&] {
    if (job.progress && !job.progress(bytes_done, job.bytes_total)) {
      throw std::runtime_error("Disc import cancelled");
    }
  };

  for (const disc_file& file : job.files) {
    if (job.hooks.file_started) {
      job.hooks.file_started(file.path);
    }
    report();
    const std::filesystem::path target = job.destination / file.path;

    const platform::folder_handle target_folder =
        platform::open_folder_below(job.folder, file.path.parent_path(), true, error);
    if (!target_folder) {
      job.found_foreign_folder = error == platform::errc::folder_replaced;
      raise_tree_error(error, "create_directories", target.parent_path());
    }
    check_import_destination(target);
    if (path_exists(target)) {
      throw std::runtime_error("Import file already exists");
    }
    // Any other failure to create the file shows as the failure of its first write or close.
    platform::new_file output = platform::create_file(target_folder, file.path.filename(), error);
    if (error == std::errc::file_exists) {
      throw std::runtime_error("Import file already exists");
    }

    input.seek(file.offset);
    for (std::uint64_t remaining = file.size; remaining > 0;) {
      const std::size_t chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(copy_buffer_size, remaining));
      platform::copy_range(input, output, std::span(buffer.data(), chunk), error);
      if (error) {
        throw std::runtime_error("Disc copy failed");
      }
      remaining -= chunk;
      bytes_done += chunk;
      report();
    }
    output.close(error);
    if (error) {
      throw std::runtime_error("Cannot finish writing imported file");
    }
  }

  verify_folder_executable(job.destination, job.expected);
}

// Removes the destination after a failure, only while it is still the folder this run made
// and no link leads to it. Its own failures replace the caught one.
void remove_after_failure(const std::filesystem::path& destination,
                          const platform::folder_identity& created) {
  if (!path_exists(destination)) {
    return;
  }
  std::error_code error;
  const std::filesystem::path canonical = platform::resolved_path(destination, error);
  if (error) {
    throw file_system_error("weakly_canonical", destination, error);
  }
  if (canonical != destination) {
    return;
  }
  check_import_destination(destination);
  const platform::rooted_path split = platform::split_absolute(destination);
  const platform::folder_handle parent =
      platform::open_folder_path(split.leading(split.names.size() - 1), false, error);
  if (!parent) {
    raise_tree_error(error, "remove_all", destination);
  }
  platform::remove_folder_tree(parent, split.names.back(), created, error);
  if (error != platform::errc::not_that_folder) {
    platform::raise_if(error, "remove_all", destination);
  }
}

}  // namespace

void import_disc(const std::filesystem::path& image_path,
                 const std::filesystem::path& destination_argument, const import_progress& progress,
                 const executable_identity& expected, const import_hooks& hooks) {
  if (destination_argument.empty()) {
    throw std::runtime_error("Import destination must not be empty");
  }
  check_destination_form(destination_argument);
  const disc_image image(image_path);
  verify_image_executable(image, expected);
  const std::vector<disc_file> files = list_files(image);
  std::uint64_t bytes_total = 0;
  for (const disc_file& file : files) {
    bytes_total += file.size;
  }

  std::error_code error;
  const std::filesystem::path destination = platform::absolute_path(destination_argument, error);
  platform::raise_if(error, "absolute", destination_argument);
  const platform::rooted_path split = platform::split_absolute(destination);

  check_import_destination(destination);
  if (path_exists(destination)) {
    throw std::runtime_error("Import destination already exists");
  }
  if (hooks.cancelled && hooks.cancelled()) {
    throw std::runtime_error("Disc import cancelled");
  }

  // Every folder is opened from the root down without following a link, and everything below
  // is made relative to the open destination, so a link swapped in after a check is refused
  // instead of followed.
  if (split.names.empty()) {
    throw std::runtime_error("Import destination already exists");  // a volume's root
  }
  const std::filesystem::path parent_path = split.leading(split.names.size() - 1);
  platform::folder_handle parent = platform::open_folder_path(parent_path, true, error);
  if (!parent) {
    raise_tree_error(error, "create_directories", parent_path);
  }
  // The new folder is opened as it is made and proven to be the one made, so that a folder
  // put in its place meanwhile is neither written into nor removed.
  platform::folder_handle folder = platform::create_folder(parent, split.names.back(), error);
  if (error == platform::errc::folder_exists || error == platform::errc::folder_replaced) {
    throw std::runtime_error("Cannot create import destination");
  }
  raise_tree_error(error, "create_directory", destination);
  parent.close();
  const platform::folder_identity created = folder.identity();

  bool found_foreign_folder = false;
  try {
    const platform::folder_handle held = std::move(folder);
    copy_files({image, files, bytes_total, destination, held, progress, expected, hooks,
                found_foreign_folder});
  } catch (...) {
    if (!found_foreign_folder) {
      remove_after_failure(destination, created);
    }
    throw;
  }
}

}  // namespace zorit
