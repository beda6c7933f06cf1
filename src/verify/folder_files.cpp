#include "verify/folder_files.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/file_system_error.h"
#include "platform/digest.h"
#include "platform/errors.h"
#include "platform/path_queries.h"
#include "platform/read_only_file.h"
#include "verify/messages.h"
#include "verify/sha256.h"

namespace zorit {
namespace {

constexpr std::size_t read_chunk = 1048576;

// What a listed path leads to in the folder.
struct found_file {
  std::filesystem::path path;
  std::optional<std::uint64_t> size;  // empty when no regular file is reached without a link
  std::optional<std::string> digest;  // taken once, when a list first asks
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

class folder_reader {
 public:
  folder_reader(const std::filesystem::path& folder, const folder_progress& progress)
      : folder_(folder), progress_(progress), buffer_(read_chunk) {}

  found_file& find(std::string_view listed) {
    const auto [at, added] = files_.try_emplace(std::string(listed));
    if (added) {
      at->second.path = disc_path_of(listed);
      at->second.size = regular_file_size(folder_, at->second.path);
      if (at->second.size) {
        total_ += *at->second.size;
      }
    }
    return at->second;
  }

  // The file's digest; reads it on the first question.
  const std::string& digest(found_file& file) {
    if (!file.digest) {
      file.digest = read_digest(file);
    }
    return *file.digest;
  }

 private:
  void report() const {
    if (progress_.progress) {
      progress_.progress(done_, total_);
    }
  }

  std::string read_digest(const found_file& file) {
    if (progress_.file_started) {
      progress_.file_started(file.path);
    }
    report();
    const std::filesystem::path path = folder_ / file.path;
    std::error_code error;
    const platform::read_only_file opened(path, error);
    raise_if(error, verify_messages::read_operation, path);
    // The size of the file that was opened: one swapped in since it was examined is read as
    // it is, and its digest then decides.
    const std::uint64_t size = opened.size();
    for (std::uint64_t offset = 0; offset < size;) {
      const std::size_t chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size - offset));
      const std::span<std::uint8_t> part(buffer_.data(), chunk);
      opened.read_at(offset, part, error);
      raise_if(error, verify_messages::read_operation, path);
      stream_.update(part);
      offset += chunk;
      done_ += chunk;
      report();
    }
    const auto digest = stream_.finish(error);
    if (error) {
      throw std::runtime_error(error.message());
    }
    return hex_digest(digest);
  }

  std::filesystem::path folder_;
  const folder_progress& progress_;
  std::vector<std::uint8_t> buffer_;
  platform::sha256_stream stream_;
  std::map<std::string, found_file, std::less<>> files_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace

void verify_folder_files(const std::filesystem::path& folder, disc_file_lists lists,
                         const folder_progress& progress) {
  if (lists.empty()) {
    return;
  }
  folder_reader reader(folder, progress);
  // Every listed path is examined first, so that the progress knows the whole amount to read.
  for (const disc_file_list& list : lists) {
    for (const listed_file& file : list.files) {
      reader.find(file.path);
    }
  }
  std::size_t least = 0;
  std::optional<std::string_view> first_of_least;
  for (const disc_file_list& list : lists) {
    std::vector<const listed_file*> ordered;
    for (const listed_file& file : list.files) {
      ordered.push_back(&file);
    }
    std::sort(ordered.begin(), ordered.end(), [](const listed_file* a, const listed_file* b) {
      return listed_path_less(a->path, b->path);
    });
    std::size_t differing = 0;
    std::optional<std::string_view> first;
    for (const listed_file* file : ordered) {
      found_file& found = reader.find(file->path);
      if (!found.size || !digest_matches(reader.digest(found), file->digest)) {
        ++differing;
        first = first ? first : file->path;
        // With one list nothing can make up for a difference, so the rest is not read.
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
