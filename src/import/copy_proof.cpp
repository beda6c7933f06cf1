#include "import/copy_proof.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

#include "import/messages.h"
#include "platform/digest.h"
#include "platform/errors.h"
#include "platform/thread_priority.h"
#include "verify/sha256.h"

namespace zorit {

std::size_t proof_workers(std::size_t processors) {
  return std::clamp<std::size_t>(processors, 1, max_proof_workers);
}

std::size_t proof_workers() {
  return proof_workers(std::thread::hardware_concurrency());
}

std::size_t copy_proof::ring_buffers(std::size_t workers) {
  return std::min(std::max<std::size_t>(workers, 1) * buffers_per_worker, max_ring_buffers);
}

copy_proof::copy_proof(std::size_t buffer_size, const candidate_digests& candidates,
                       const byte_source* source, std::size_t workers, const thread_start& start)
    : candidates_(candidates),
      source_(source),
      matching_(candidates),
      memory_(ring_buffers(workers) * buffer_size) {
  workers = std::max<std::size_t>(workers, 1);
  const std::size_t buffers = ring_buffers(workers);
  free_.reserve(buffers);
  for (std::size_t i = 0; i < buffers; ++i) {
    ring_.push_back(memory_.bytes().subspan(i * buffer_size, buffer_size));
    free_.push_back(i);
  }
  users_.assign(ring_.size(), 0);
  start_workers(workers, start);
}

void copy_proof::start_workers(std::size_t workers, const thread_start& start) {
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      auto next = std::make_unique<worker>();
      auto body = [this, self = next.get()] { prove_all(*self); };
      next->thread = start ? start(body) : std::thread(body);
      workers_.push_back(std::move(next));  // within the room reserved
    } catch (...) {
      // The threads already running prove everything; without one, nothing can. Nothing
      // raises once a thread runs, so the constructor never raises with one left running.
      if (workers_.empty()) {
        throw;
      }
      return;
    }
  }
}

copy_proof::~copy_proof() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (const auto& each : workers_) {
    each->work_arrived.notify_one();
  }
  for (const auto& each : workers_) {
    each->thread.join();
  }
}

void copy_proof::raise_failure() {
  if (failure_) {
    std::rethrow_exception(failure_->error);
  }
}

void copy_proof::close_filling() {
  if (filled_ && --users_[*filled_] == 0) {
    free_.push_back(*filled_);
  }
  filled_.reset();
  // The pieces wait for their buffer to be let go, so that a thread is woken once for many
  // small files rather than once for each.
  for (const auto& each : workers_) {
    if (!each->queue.empty()) {
      each->work_arrived.notify_one();
    }
  }
}

std::span<std::uint8_t> copy_proof::next_buffer(std::uint64_t wanted) {
  std::unique_lock lock(mutex_);
  const std::size_t capacity = ring_.front().size();
  if (filled_ && !failure_ &&
      std::min<std::uint64_t>(wanted, capacity) <= capacity - filled_up_to_) {
    return ring_[*filled_].subspan(filled_up_to_);
  }
  close_filling();
  if (free_.empty()) {
    copy_waits_.fetch_add(1, std::memory_order_relaxed);
  }
  // Once something failed, what was handed over before is proven to the end, so that the
  // failure raised is the first in the copy's order.
  copy_may_go_on_.wait(lock, [this] { return failure_ ? pending_ == 0 : !free_.empty(); });
  raise_failure();
  filled_ = free_.back();
  free_.pop_back();
  users_[*filled_] = 1;
  filled_up_to_ = 0;
  return ring_[*filled_];
}

void copy_proof::written(std::uint64_t source_offset, std::size_t length) {
  const std::lock_guard lock(mutex_);
  const std::size_t buffer = *filled_;
  const std::size_t at = filled_up_to_;
  hand_over({0, buffer, at, length, source_offset, false, 0, {}});
  ++users_[buffer];
  // The next piece begins on a block, so that a large one can go straight to the device.
  const std::size_t block = platform::direct_write_alignment;
  filled_up_to_ = std::min(ring_[buffer].size(), (at + length + block - 1) / block * block);
}

void copy_proof::file_done(std::size_t index, const std::filesystem::path& disc_path) {
  const std::lock_guard lock(mutex_);
  hand_over({0, 0, 0, 0, 0, true, index, disc_path});
}

void copy_proof::hand_over(work next) {
  worker* target = current_;
  if (target == nullptr) {
    target = std::min_element(workers_.begin(), workers_.end(), [](const auto& a, const auto& b) {
               return a->queued_bytes < b->queued_bytes;
             })->get();
  }
  next.sequence = handed_over_;
  const std::uint64_t length = next.length;
  // A file's digest is one sequence of hashing, so its bytes stay with one thread; bytes
  // proven only against the source may go to any.
  const bool keeps_thread = !next.file_end && !candidates_.empty();
  // The one step that may raise comes first, so that a failure leaves nothing half done.
  target->queue.push_back(std::move(next));
  ++handed_over_;
  current_ = keeps_thread ? target : nullptr;
  target->queued_bytes += length;
  ++pending_;
}

void copy_proof::fail(std::uint64_t sequence, std::exception_ptr error) {
  if (!failure_ || sequence < failure_->sequence) {
    failure_ = failure{sequence, std::move(error)};
  }
}

void copy_proof::prove(const work& next, byte_proof* source_proof, platform::sha256_stream& stream,
                       std::string& digest) const {
  if (!next.file_end) {
    const auto bytes =
        std::span<const std::uint8_t>(ring_[next.buffer]).subspan(next.at, next.length);
    if (source_proof != nullptr) {
      source_proof->prove(next.source_offset, bytes);
    }
    if (!candidates_.empty()) {
      stream.update(bytes);
    }
    return;
  }
  if (candidates_.empty()) {
    return;
  }
  std::error_code error;
  const auto value = stream.finish(error);
  if (error) {
    throw std::runtime_error(error.message());
  }
  digest = hex_digest(value);
}

void copy_proof::prove_done(work& next, std::string digest) {
  if (!next.file_end || candidates_.empty()) {
    return;
  }
  if (auto unmatched = matching_.add(
          {next.index, std::move(digest), next.sequence, std::move(next.disc_path)})) {
    fail(unmatched->sequence, std::make_exception_ptr(std::runtime_error(
                                  std::string(import_messages::imported_file_differs) + ": \"" +
                                  platform::narrow_path(unmatched->disc_path) + "\"")));
  }
}

void copy_proof::prove_all(worker& self) {
  platform::lower_this_thread_priority();
  std::optional<platform::sha256_stream> stream;
  std::unique_ptr<byte_proof> source_proof;
  std::unique_lock lock(mutex_);
  for (;;) {
    self.work_arrived.wait(lock, [&] { return !self.queue.empty() || stopping_; });
    if (stopping_) {
      return;
    }
    // Taken out of the queue, the piece is this thread's alone (see the rules in the header).
    work next = std::move(self.queue.front());
    self.queue.pop_front();
    std::string digest;
    std::exception_ptr failed;
    lock.unlock();
    try {
      if (!stream) {
        stream.emplace();
      }
      if (source_ != nullptr && source_proof == nullptr) {
        source_proof = source_->deferred_proof();
      }
      prove(next, source_proof.get(), *stream, digest);
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    if (!failed) {
      // Even memory running out is the proof's failure, raised to the copy.
      try {
        prove_done(next, std::move(digest));
      } catch (...) {
        failed = std::current_exception();
      }
    }
    if (failed) {
      fail(next.sequence, failed);
    }
    if (!next.file_end && --users_[next.buffer] == 0) {
      free_.push_back(next.buffer);  // within the room reserved
    }
    self.queued_bytes -= next.length;
    --pending_;
    copy_may_go_on_.notify_one();
  }
}

void copy_proof::finish() {
  std::unique_lock lock(mutex_);
  close_filling();
  copy_may_go_on_.wait(lock, [this] { return pending_ == 0; });
  raise_failure();
}

}  // namespace zorit
