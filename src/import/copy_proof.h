// Proof of every imported file against the accepted disc's list, made while the files are
// copied: the copy fills a buffer from the ring here, writes it into the new file and hands it
// back; a second thread hashes it, and at each file's end compares the digest with the listed
// one. What is hashed is the very bytes written, never a second read of the source. The ring
// holds a fixed number of buffers, so memory stays flat, and the copy waits only when the
// hashing falls behind.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace zorit {

class copy_proof {
 public:
  static constexpr std::size_t ring_buffers = 4;

  explicit copy_proof(std::size_t buffer_size);
  // Stops the hashing thread; whatever it had not reached is dropped.
  ~copy_proof();
  copy_proof(const copy_proof&) = delete;
  copy_proof& operator=(const copy_proof&) = delete;

  // A free buffer for the next chunk, waiting while all are still being hashed. Raises a
  // mismatch found so far, so that a bad file stops the copy early.
  std::span<std::uint8_t> next_buffer();
  // The first `length` bytes of the buffer last handed out went into the current file.
  void written(std::size_t length);
  // The current file ends: its digest must be `digest`, else the proof fails with "Imported
  // file does not match the accepted disc" naming `disc_path`.
  void file_done(std::string_view digest, const std::filesystem::path& disc_path);
  // Waits until everything handed over is hashed, and raises the first failure.
  void finish();

 private:
  struct work {
    std::size_t buffer = 0;
    std::size_t length = 0;
    bool file_end = false;
    std::string_view digest;
    std::filesystem::path disc_path;
  };
  void hash_all();
  void raise_failure();  // with the lock held

  std::vector<std::vector<std::uint8_t>> ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<work> queue_;         // handed over, in order
  std::vector<std::size_t> free_;  // buffers the copy may fill
  std::size_t filling_ = 0;        // the buffer last handed out
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread hashing_;
};

}  // namespace zorit
