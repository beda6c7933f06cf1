#include "import/copy_proof.h"

#include <stdexcept>
#include <string>

#include "import/messages.h"
#include "platform/digest.h"
#include "platform/errors.h"
#include "verify/sha256.h"

namespace zorit {

copy_proof::copy_proof(std::size_t buffer_size, const candidate_digests& candidates,
                       std::unique_ptr<byte_proof> source_proof)
    : candidates_(candidates),
      source_proof_(std::move(source_proof)),
      matching_(candidates.size(), true) {
  ring_.reserve(ring_buffers);
  for (std::size_t i = 0; i < ring_buffers; ++i) {
    ring_.emplace_back(buffer_size);
    free_.push_back(i);
  }
  hashing_ = std::thread([this] { hash_all(); });
}

copy_proof::~copy_proof() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  hashing_.join();
}

void copy_proof::raise_failure() {
  if (failure_) {
    std::rethrow_exception(failure_);
  }
}

std::span<std::uint8_t> copy_proof::next_buffer() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty() || failure_; });
  raise_failure();
  filling_ = free_.back();
  free_.pop_back();
  return ring_[filling_].bytes();
}

void copy_proof::written(std::uint64_t source_offset, std::size_t length) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back({filling_, length, source_offset, false, {}, {}});
  }
  changed_.notify_all();
}

void copy_proof::file_done(std::size_t index, const std::filesystem::path& disc_path) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back({0, 0, 0, true, index, disc_path});
  }
  changed_.notify_all();
}

void copy_proof::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() || failure_; });
  raise_failure();
}

bool copy_proof::still_matching(const std::string& digest, std::size_t index) {
  bool any = false;
  for (std::size_t list = 0; list < candidates_.size(); ++list) {
    matching_[list] = matching_[list] && digest_matches(digest, candidates_[list][index]);
    any = any || matching_[list];
  }
  return any;
}

std::exception_ptr copy_proof::prove(const work& next, platform::sha256_stream& stream) {
  try {
    if (!next.file_end) {
      const auto bytes =
          std::span<const std::uint8_t>(ring_[next.buffer].bytes()).first(next.length);
      if (source_proof_) {
        source_proof_->prove(next.source_offset, bytes);
      }
      if (!candidates_.empty()) {
        stream.update(bytes);
      }
      return nullptr;
    }
    if (candidates_.empty()) {
      return nullptr;
    }
    std::error_code error;
    const auto digest = stream.finish(error);
    if (error) {
      throw std::runtime_error(error.message());
    }
    if (!still_matching(hex_digest(digest), next.index)) {
      throw std::runtime_error(std::string(import_messages::imported_file_differs) + ": \"" +
                               platform::narrow_path(next.disc_path) + "\"");
    }
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

void copy_proof::hash_all() {
  platform::sha256_stream stream;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (stopping_) {
      return;
    }
    work next = std::move(queue_.front());
    // Past a failure the copy stops at its next buffer, so what is queued is only handed back.
    const bool failed_before = failure_ != nullptr;
    // The buffer belongs to the hashing until it is handed back, so it is read unlocked.
    lock.unlock();
    const std::exception_ptr failed = failed_before ? nullptr : prove(next, stream);
    lock.lock();
    queue_.pop_front();
    if (!next.file_end) {
      free_.push_back(next.buffer);
    }
    if (failed && !failure_) {
      failure_ = failed;
    }
    changed_.notify_all();
  }
}

}  // namespace zorit
