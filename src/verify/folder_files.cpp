#include "verify/folder_files.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/file_system_error.h"
#include "disc/chunk_size.h"
#include "platform/digest.h"
#include "platform/errors.h"
#include "platform/path_queries.h"
#include "platform/read_only_file.h"
#include "verify/messages.h"
#include "verify/sha256.h"

namespace zorit {
namespace {

// What a listed path leads to in the folder.
struct found_file {
  std::filesystem::path path;
  std::optional<std::uint64_t> size;  // empty when no regular file is reached without a link
  std::optional<std::size_t> place;   // in the order the digests are asked for, once asked
};

// The regular file at `relative` below `folder`, reached without following a link: every
// component is examined as it is, the last one included.
std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& folder,
                                               const std::filesystem::path& relative) {
  std::filesystem::path at = folder;
  std::error_code error;
  for (const std::filesystem::path& component : relative) {
    at /= component;
    if (platform::examine_component(at, error) != platform::component_state::plain || error) {
      return std::nullopt;
    }
  }
  if (platform::status(at, error) != platform::entry_kind::regular || error) {
    return std::nullopt;
  }
  const std::uint64_t size = platform::file_size(at, error);
  if (error) {
    return std::nullopt;
  }
  return size;
}

// Reads and hashes files on threads beside the caller, in the order given, and hands each
// file's digest (or why it could not be had) to the one caller, who asks for them in that
// order. Each thread takes the next file not yet taken, so that files are read side by side
// while the caller waits for the earliest. The progress callbacks run one at a time, under the
// lock, from whichever thread reads.
class digest_readers {
 public:
  digest_readers(const std::filesystem::path& folder, std::vector<const found_file*> order,
                 std::uint64_t total, const folder_progress& progress, std::size_t readers)
      : folder_(folder),
        order_(std::move(order)),
        results_(order_.size()),
        total_(total),
        progress_(progress) {
    readers = std::min(readers, order_.size());
    threads_.reserve(readers);
    for (std::size_t i = 0; i < readers; ++i) {
      try {
        threads_.emplace_back([this] { read_all(); });  // within the room reserved
      } catch (...) {
        // A thread that cannot start leaves its files to the others, or to the caller.
        break;
      }
    }
  }
  // Stops the threads after the chunk each is reading; whatever was not asked for is dropped.
  ~digest_readers() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }
  digest_readers(const digest_readers&) = delete;
  digest_readers& operator=(const digest_readers&) = delete;

  // The digest of the file at `place`, asked for in order; raises why it could not be read.
  // The caller reads it itself when no thread has taken it.
  std::string digest(std::size_t place) {
    std::unique_lock lock(mutex_);
    if (next_ == place) {
      ++next_;
      lock.unlock();
      if (caller_buffer_.empty()) {
        caller_buffer_.resize(copy_buffer_size);
      }
      read_into(place, caller_buffer_);
      lock.lock();
    }
    changed_.wait(lock, [&] { return results_[place].done; });
    if (results_[place].failure) {
      std::rethrow_exception(results_[place].failure);
    }
    return results_[place].digest;
  }

 private:
  struct result {
    bool done = false;
    std::string digest;
    std::exception_ptr failure;
  };

  void read_all() {
    std::vector<std::uint8_t> buffer;
    std::unique_lock lock(mutex_);
    while (!stopping_ && next_ < order_.size()) {
      const std::size_t place = next_++;
      lock.unlock();
      read_into(place, buffer);
      lock.lock();
    }
  }

  // Reads the file at `place` and leaves its digest or failure for the caller. Nothing raises
  // out of it, memory running out included, so that a thread ends only when told.
  void read_into(std::size_t place, std::vector<std::uint8_t>& buffer) {
    std::string digest;
    std::exception_ptr failure;
    try {
      buffer.resize(copy_buffer_size);
      digest = read_digest(*order_[place], buffer);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      results_[place].done = true;
      results_[place].digest = std::move(digest);
      results_[place].failure = failure;
    }
    changed_.notify_all();
  }

  // Adds `bytes` read to the progress; false once the readers stop.
  bool report(const std::filesystem::path* started, std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    if (started != nullptr && progress_.file_started) {
      progress_.file_started(*started);
    }
    done_ += bytes;
    if (progress_.progress) {
      progress_.progress(done_, total_);
    }
    return !stopping_;
  }

  // Reads through `buffer`, which holds copy_buffer_size bytes; a digest of its own for each file,
  // so that a failed file leaves nothing behind for the next.
  std::string read_digest(const found_file& file, std::span<std::uint8_t> buffer) {
    report(&file.path, 0);
    const std::filesystem::path path = folder_ / file.path;
    std::error_code error;
    const platform::read_only_file opened(path, error);
    raise_if(error, verify_messages::read_operation, path);
    platform::sha256_stream stream;
    // The size of the file that was opened: one swapped in since it was examined is read as
    // it is, and its digest then decides.
    const std::uint64_t size = opened.size();
    for (std::uint64_t offset = 0; offset < size;) {
      const std::size_t chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
      const std::span<std::uint8_t> part = buffer.first(chunk);
      opened.read_at(offset, part, error);
      raise_if(error, verify_messages::read_operation, path);
      stream.update(part);
      offset += chunk;
      if (!report(nullptr, chunk)) {
        return {};  // no one asks for it any more
      }
    }
    const auto digest = stream.finish(error);
    if (error) {
      throw std::runtime_error(error.message());
    }
    return hex_digest(digest);
  }

  const std::filesystem::path& folder_;
  const std::vector<const found_file*> order_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a file's result is in, or the readers stop
  std::vector<result> results_;
  std::size_t next_ = 0;  // the first file no one has taken
  bool stopping_ = false;
  std::uint64_t done_ = 0;
  const std::uint64_t total_;
  const folder_progress& progress_;
  std::vector<std::uint8_t> caller_buffer_;  // when the caller reads a file itself
  std::vector<std::thread> threads_;
};

// Sorts a list's files into path order, the order in which it is compared.
std::vector<const listed_file*> in_path_order(const disc_file_list& list) {
  std::vector<const listed_file*> ordered;
  for (const listed_file& file : list.files) {
    ordered.push_back(&file);
  }
  std::sort(ordered.begin(), ordered.end(), [](const listed_file* a, const listed_file* b) {
    return listed_path_less(a->path, b->path);
  });
  return ordered;
}

}  // namespace

std::size_t folder_readers() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
}

void verify_folder_files(const std::filesystem::path& folder, disc_file_lists lists,
                         const folder_progress& progress, std::size_t readers) {
  if (lists.empty()) {
    return;
  }
  std::vector<std::vector<const listed_file*>> ordered;
  for (const disc_file_list& list : lists) {
    ordered.push_back(in_path_order(list));
  }
  // Every listed path is examined first, so that the progress knows the whole amount to read,
  // and the files to read are put in the order the lists ask for their digests.
  std::map<std::string, found_file, std::less<>> files;
  std::uint64_t total = 0;
  for (const auto& list : ordered) {
    for (const listed_file* file : list) {
      const auto [at, added] = files.try_emplace(std::string(file->path));
      if (added) {
        at->second.path = disc_path_of(file->path);
        at->second.size = regular_file_size(folder, at->second.path);
        total += at->second.size.value_or(0);
      }
    }
  }
  std::vector<const found_file*> order;
  for (const auto& list : ordered) {
    for (const listed_file* file : list) {
      found_file& found = files.find(file->path)->second;
      if (found.size && !found.place) {
        found.place = order.size();
        order.push_back(&found);
      }
    }
  }
  digest_readers digests(folder, std::move(order), total, progress, readers);
  std::map<std::size_t, std::string> known;  // digests already asked for, by place
  std::size_t least = 0;
  std::optional<std::string_view> first_of_least;
  for (const auto& list : ordered) {
    std::size_t differing = 0;
    std::optional<std::string_view> first;
    for (const listed_file* file : list) {
      const found_file& found = files.find(file->path)->second;
      bool matches = false;
      if (found.size) {
        auto at = known.find(*found.place);
        if (at == known.end()) {
          at = known.emplace(*found.place, digests.digest(*found.place)).first;
        }
        matches = digest_matches(at->second, file->digest);
      }
      if (!matches) {
        ++differing;
        first = first ? first : file->path;
        // With one list nothing can make up for a difference, so the rest is not needed.
        if (lists.size() == 1) {
          break;
        }
      }
    }
    if (differing == 0) {
      return;
    }
    if (!first_of_least || differing < least) {
      least = differing;
      first_of_least = first;
    }
  }
  throw std::runtime_error(std::string(verify_messages::game_file_differs) + ": \"" +
                           platform::narrow_path(disc_path_of(*first_of_least)) + "\"");
}

}  // namespace zorit
