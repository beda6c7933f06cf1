#include "import/import_disc.h"

#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "import/byte_route.h"
#include "import/copy_proof.h"
#include "import/destination.h"
#include "import/disc_tree.h"
#include "import/messages.h"
#include "import/write_behind.h"
#include "platform/aligned_buffer.h"
#include "platform/new_file.h"
#include "verify/disc_file_lists.h"
#include "verify/executable_check.h"

namespace zorit {
namespace {

std::uint64_t total_size(const std::vector<disc_file>& files) {
  std::uint64_t total = 0;
  for (const disc_file& file : files) {
    total += file.size;
  }
  return total;
}

// Fills the created destination with every disc file under its disc path, after making sure
// the volume has room for them all, and reports the progress. With `digests`, every file is
// proven to hold its digest in one of them before this returns.
void copy_files(const disc_image& image, const std::vector<disc_file>& files,
                const candidate_digests& digests, destination& target,
                const import_progress& progress, const import_hooks& hooks) {
  const std::uint64_t bytes_total = total_size(files);
  const std::uint64_t available = target.available_space();
  if (available < bytes_total) {
    throw std::runtime_error(import_messages::not_enough_space);
  }

  // A source that proves its bytes as it reads them (a container) hands them over unproven, and
  // the proof's threads prove them instead: file bytes alone, each after it is written, from the
  // very buffer written, and the import fails before it is complete when one fails. What decides
  // a path, an offset or a size was read and proven before the copy. A proof reads every byte
  // from its own buffers.
  const byte_source& source = image.source();
  const bool proven_later = source.deferred_proof() != nullptr;
  std::optional<copy_proof> proof;
  if (!digests.empty() || proven_later) {
    proof.emplace(copy_buffer_size, digests, proven_later ? &source : nullptr);
  }
  // One route serves the whole import, as it remembers when the system refuses to copy inside
  // the kernel.
  byte_route route(source, proof.has_value());
  const platform::aligned_buffer buffer(proof ? 0 : copy_buffer_size);
  // Where the copy waits for the proof, the disk has time to write out what the copy wrote; where
  // it waits for the disk (a cold image, a fast hash), a flush would only hold the disk up.
  std::optional<write_behind> writing_out;
  if (proof) {
    writing_out.emplace([&target, &proof, waits_seen = std::uint64_t{0}]() mutable {
      const std::uint64_t waits = proof->copy_waits();
      if (waits != waits_seen) {
        waits_seen = waits;
        target.write_out();
      }
    });
  }
  std::uint64_t bytes_done = 0;
  const auto report = [&] {
    if (progress && !progress(bytes_done, bytes_total)) {
      throw std::runtime_error(import_messages::cancelled);
    }
  };
  for (std::size_t index = 0; index < files.size(); ++index) {
    const disc_file& file = files[index];
    if (hooks.file_started) {
      hooks.file_started(file.path);
    }
    report();
    platform::new_file output = target.create_file(file.path);
    for (std::uint64_t done = 0; done < file.size;) {
      const std::span<std::uint8_t> room =
          proof ? proof->next_buffer(file.size - done) : buffer.bytes();
      const std::size_t chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), file.size - done));
      route.copy(file.offset + done, room.first(chunk), output);
      if (proof) {
        proof->written(file.offset + done, chunk);
      }
      done += chunk;
      bytes_done += chunk;
      report();
    }
    std::error_code error;
    output.close(error);
    if (error) {
      throw std::runtime_error(import_messages::cannot_finish_file);
    }
    if (proof) {
      proof->file_done(index, file.path);
    }
  }
  if (proof) {
    proof->finish();
  }
}

}  // namespace

void import_disc(const std::filesystem::path& image_path,
                 const std::filesystem::path& destination_path, const import_progress& progress,
                 const executable_identity& expected, const import_hooks& hooks,
                 disc_file_lists lists) {
  check_destination_form(destination_path);
  const disc_image image(image_path);
  const std::vector<disc_file> files = list_files(image);
  verify_image_executable(image, files, expected);
  const candidate_digests digests = listed_digests(files, lists);

  destination target(destination_path);
  target.expect(trees_of(files, lists));
  if (hooks.cancelled && hooks.cancelled()) {
    throw std::runtime_error(import_messages::cancelled);
  }
  try {
    target.create();
    if (hooks.reached) {
      hooks.reached(import_step::created);
    }
    copy_files(image, files, digests, target, progress, hooks);
    // Through the folder this run made and holds, never by a path that could now lead
    // elsewhere.
    verify_folder_executable(target.folder(), expected);
    if (hooks.reached) {
      hooks.reached(import_step::verified);
    }
    // The last moment at which an interrupt still cancels: past it, the import is complete.
    if (hooks.cancelled && hooks.cancelled()) {
      throw std::runtime_error(import_messages::cancelled);
    }
    target.finish(hooks.waiting_for_holder);
  } catch (...) {
    target.remove_after_failure();
    throw;
  }
}

}  // namespace zorit
