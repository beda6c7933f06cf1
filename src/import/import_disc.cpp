#include "import/import_disc.h"

#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "import/copy_proof.h"
#include "import/destination.h"
#include "import/messages.h"
#include "platform/copy_range.h"
#include "platform/read_only_file.h"
#include "verify/disc_file_lists.h"
#include "verify/executable_check.h"

namespace zorit {
namespace {

constexpr std::size_t pass_through_slice = 128 * 1024;
// While a chunk is written straight to the device, the disk fetches this much of the source
// after it, so that the next reads find it in memory instead of waiting for it in turn.
constexpr std::uint64_t direct_read_ahead = 2 * copy_buffer_size;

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

  // An image file's chunks are copied inside the kernel where the system can, unless they can
  // go straight to the device (see below); any other source passes its bytes through the
  // buffer. One input serves the whole import, as it remembers when the system refuses to copy
  // inside the kernel.
  const byte_source& source = image.source();
  std::optional<platform::image_input> input;
  if (const platform::read_only_file* file = source.file()) {
    input.emplace(*file);
  }
  // A source that proves its bytes as it reads them (a container) hands them over unproven
  // here, and proves them on the proof's threads instead: file bytes alone, each after it is
  // written, from the very buffer written, and the import fails before it is complete when one
  // fails. What decides a path, an offset or a size was read and proven before the copy.
  const bool proven_later = !input && source.deferred_proof() != nullptr;
  // A proven copy passes every byte through the proof's buffers (never inside the kernel),
  // which are proven beside the copy.
  std::optional<copy_proof> proof;
  if (!digests.empty() || proven_later) {
    proof.emplace(copy_buffer_size, digests, proven_later ? &source : nullptr);
  }
  const platform::aligned_buffer buffer(proof ? 0 : copy_buffer_size);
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
    if (input) {
      input->seek(file.offset);
    }
    for (std::uint64_t done = 0; done < file.size;) {
      const std::span<std::uint8_t> whole =
          proof ? proof->next_buffer(file.size - done) : buffer.bytes();
      const std::size_t chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(whole.size(), file.size - done));
      const std::span<std::uint8_t> part = whole.first(chunk);
      std::error_code error;
      // A chunk that can go straight to the device passes through the buffer, which the disk
      // then reads itself; any other is copied inside the kernel where the system can, saving
      // the process a copy of its bytes.
      const bool direct = output.goes_direct(part);
      if (input && !proof && !direct) {
        platform::copy_range(*input, output, part, error);
      } else {
        // Bytes that pass through the process go in slices small enough to stay in the
        // processor's cache between the read that fetches them and the write that stores them,
        // unless the write goes straight to the device, which takes the whole chunk from memory.
        const std::size_t slice_size = direct ? chunk : pass_through_slice;
        for (std::size_t at = 0; at < chunk && !error; at += slice_size) {
          const std::span<std::uint8_t> slice =
              part.subspan(at).first(std::min<std::size_t>(slice_size, chunk - at));
          if (input) {
            input->read(slice, error);
          } else if (proven_later) {
            source.read_unproven(file.offset + done + at, slice);
          } else {
            source.read(file.offset + done + at, slice);
          }
          if (direct) {
            source.will_read(file.offset + done + chunk, direct_read_ahead);
          }
          if (!error) {
            output.write(slice, error);
          }
        }
      }
      if (error) {
        throw std::runtime_error(import_messages::copy_failed);
      }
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
