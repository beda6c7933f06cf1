// Proof of every imported file, made while the files are copied: the copy fills room in a
// buffer of the ring here, writes it into the new file and hands it back; proving threads beside
// the copy prove it. With the accepted disc's lists, each file is hashed and its digest compared,
// in the files' order, with the listed ones, keeping the lists that every file so far has
// matched; with a source that proves its own bytes (a container's digests), each piece is proven
// as the source's bytes first. What is proven is the very bytes written, never a second read of
// them. The ring holds a fixed number of buffers, so memory stays flat, and the copy waits only
// when the proof falls behind. Whatever the number of threads, the failure raised is the one a
// single thread proving everything in the copy's order would meet first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "disc/byte_source.h"
#include "import/matching_candidates.h"
#include "platform/aligned_buffer.h"
#include "verify/disc_file_lists.h"

namespace zorit {

namespace platform {
class sha256_stream;
}

// One proving thread for each of `processors` (at least one), up to max_proof_workers. The copy
// keeps less than one processor busy, as it mostly waits for the disk's reads and writes, so a
// proving thread on every processor takes the time it leaves. The proving threads run below the
// copy's priority (platform/thread_priority.h): when a read or a write of the copy completes, it
// runs at once rather than after a thread's turn at hashing, so that the disk soon has the next
// one. A file's digest is one sequence of hashing, so the threads share the work file by file.
inline constexpr std::size_t max_proof_workers = 16;
std::size_t proof_workers(std::size_t processors);
// The same for the processors of this machine.
std::size_t proof_workers();

// How the copy (the one thread calling the members below) and the proving threads share the
// ring, all under the one mutex unless said:
// - Buffers. A buffer is free (the copy may take it), filled (the copy writes into it) or let
//   go (only pieces of it wait to be proven), and is free again once it is let go and its last
//   piece is proven. While a buffer is filled, the copy alone writes its room (from
//   filled_up_to_ to its end), unlocked; written() hands the piece just written over and moves
//   the room past it, to the next block's boundary, so that the room and the pieces never
//   overlap. A piece handed over is read, unlocked, only by the thread it was queued for, and
//   written by no one until its buffer is free again. The lock orders the bytes' uses: the
//   copy's write before written(), the thread's read after it takes the piece and before it
//   gives it back, and the copy's next write after it takes the buffer from the free ones.
//   Small files thus share a buffer, one piece each, whichever threads prove them.
// - Wake-ups. Work is queued without waking its thread; the threads that have work are woken
//   when the copy lets the filled buffer go (close_filling), which it does before it ever
//   waits, and when the proof stops. A thread that is awake takes its queue's work without
//   being woken, as it tests its queue under the lock before it waits. The copy, the one thread
//   that waits on copy_may_go_on_, is woken after every piece proven.
// - No wake-up is missed: the copy holds the lock from close_filling until wait() releases it
//   while it waits, and a thread frees a buffer, ends work or fails only with the lock held, so
//   either it did so before (and the copy's test sees it) or after the copy waits (and its
//   notification reaches the copy).
// - Failures. A thread takes a piece out of its queue before it lets go of the lock. Whatever
//   it meets in proving the piece, and in taking the result once it holds the lock again (even
//   memory running out), becomes the proof's failure at that piece's place in the copy's order,
//   raised to the copy.
class copy_proof {
 public:
  // The ring's buffers: enough for each thread to hash a large file while the copy fills the
  // next files for the others, and for the hashing to go on while the copy's writes wait for a
  // flush of the disk (write_behind.h), as the copy runs ahead by what the ring holds; at most
  // max_ring_buffers whatever the number of threads, so that memory stays flat and bounded.
  static constexpr std::size_t buffers_per_worker = 32;
  static constexpr std::size_t max_ring_buffers = 128;
  static std::size_t ring_buffers(std::size_t workers);
  // Starts one proving thread running `body`, as std::thread does; a test may refuse some.
  using thread_start = std::function<std::thread(std::function<void()> body)>;

  // `candidates` (see listed_digests) must outlive the proof; none proves no file's digest.
  // `source`, when given, proves each buffer against itself with its deferred_proof(), one for
  // each thread apart from the copy's own (byte_route.h), and must outlive the proof. At least one
  // thread runs, however few could start; when none can, the proof raises why. `start`, when given,
  // starts the threads.
  copy_proof(std::size_t buffer_size, const candidate_digests& candidates,
             const byte_source* source = nullptr, std::size_t workers = proof_workers(),
             const thread_start& start = {});
  // Stops the proving threads; whatever they had not reached is dropped.
  ~copy_proof();
  copy_proof(const copy_proof&) = delete;
  copy_proof& operator=(const copy_proof&) = delete;

  // Room for the next chunk of the current file, of which `wanted` bytes are left: the rest of
  // the buffer being filled when they all fit there (from a boundary of direct_write_alignment),
  // so that small files share a buffer; else a whole free buffer, waiting while all are still
  // being proven. Raises a failure found so far, so that a bad file stops the copy early.
  std::span<std::uint8_t> next_buffer(std::uint64_t wanted);
  // The first `length` bytes of the room last handed out, read from the source's
  // `source_offset`, went into the current file.
  void written(std::uint64_t source_offset, std::size_t length);
  // The current file, the disc's file number `index` (files end in the walk's order, from 0),
  // ends: its digest must be that of one of the candidates every file before it matched, else
  // the proof fails with "Imported file does not match the accepted disc" naming `disc_path`.
  void file_done(std::size_t index, const std::filesystem::path& disc_path);
  // Waits until everything handed over is proven, and raises the first failure: the source's
  // own (a damaged container block) before any file's mismatch that follows from it.
  void finish();
  // How often the copy has waited for a buffer because the proof was behind; any thread may ask.
  std::uint64_t copy_waits() const noexcept { return copy_waits_.load(std::memory_order_relaxed); }

 private:
  struct work {
    std::uint64_t sequence = 0;  // the place in the copy's order
    std::size_t buffer = 0;
    std::size_t at = 0;  // in the buffer
    std::size_t length = 0;
    std::uint64_t source_offset = 0;
    bool file_end = false;
    std::size_t index = 0;  // of the disc's file that ends
    std::filesystem::path disc_path;
  };
  struct worker {
    std::deque<work> queue;          // handed over, in order, and not yet taken
    std::uint64_t queued_bytes = 0;  // of the queue and of the piece being proven
    std::condition_variable work_arrived;
    std::thread thread;
  };
  // A failure and the work at which a single thread proving everything in order meets it.
  struct failure {
    std::uint64_t sequence = 0;
    std::exception_ptr error;
  };

  void start_workers(std::size_t workers, const thread_start& start);
  void prove_all(worker& self);
  // Proves one buffer against the source and into the file's digest, or ends the file's digest.
  void prove(const work& next, byte_proof* source_proof, platform::sha256_stream& stream,
             std::string& digest) const;
  // Takes what `next`, just proven, leaves: a file's digest to compare, with the lock held.
  void prove_done(work& next, std::string digest);
  // Lets go of the buffer being filled; the threads that have work are woken to prove it.
  void close_filling();
  // Queues `next` for the thread proving the current file's digest, or for the least busy one
  // for a new file or when there is no digest to keep in order; with the lock held.
  void hand_over(work next);
  void fail(std::uint64_t sequence, std::exception_ptr error);
  void raise_failure();  // with the lock held

  const candidate_digests& candidates_;
  const byte_source* source_;
  matching_candidates matching_;
  // The ring's buffers, one after the other in one block, so that they fill whole large pages
  // (aligned_buffer.h) without leaving part of one unused.
  platform::aligned_buffer memory_;
  std::vector<std::span<std::uint8_t>> ring_;
  std::mutex mutex_;
  std::condition_variable copy_may_go_on_;  // a buffer came free, or all work is proven
  std::vector<std::unique_ptr<worker>> workers_;
  // Buffers the copy may fill; room for all of them is kept, so that none is lost on the way.
  std::vector<std::size_t> free_;
  // Per buffer: the pieces handed over and not yet proven, and one more while it is filled.
  std::vector<std::size_t> users_;
  // The buffer being filled, and where its free room (the room last handed out) begins.
  std::optional<std::size_t> filled_;
  std::size_t filled_up_to_ = 0;
  std::uint64_t handed_over_ = 0;  // pieces of work, by the copy
  worker* current_ = nullptr;      // proving the file being copied, once it has work
  std::size_t pending_ = 0;        // work handed over and not yet proven
  std::optional<failure> failure_;
  bool stopping_ = false;
  std::atomic<std::uint64_t> copy_waits_{0};
};

}  // namespace zorit
