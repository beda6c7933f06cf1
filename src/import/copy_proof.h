// Proof of every imported file, made while the files are copied: the copy fills a buffer from
// the ring here, writes it into the new file and hands it back; a second thread proves it. With
// the accepted disc's lists, it hashes each file and at the file's end compares the digest with
// the listed ones, keeping the lists that every file so far has matched; with a source that
// proves its own bytes (a container's digests), it proves each buffer as the source's bytes
// first. What is proven is the very bytes written, never a second read of them. The ring holds a
// fixed number of buffers, so memory stays flat, and the copy waits only when the proof falls
// behind.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "disc/byte_source.h"
#include "platform/aligned_buffer.h"
#include "verify/disc_file_lists.h"

namespace zorit {

namespace platform {
class sha256_stream;
}

class copy_proof {
 public:
  static constexpr std::size_t ring_buffers = 4;

  // `candidates` (see listed_digests) must outlive the proof; none proves no file's digest.
  // `source_proof`, when there is one, proves each buffer against the source it was read from.
  copy_proof(std::size_t buffer_size, const candidate_digests& candidates,
             std::unique_ptr<byte_proof> source_proof = nullptr);
  // Stops the hashing thread; whatever it had not reached is dropped.
  ~copy_proof();
  copy_proof(const copy_proof&) = delete;
  copy_proof& operator=(const copy_proof&) = delete;

  // A free buffer for the next chunk, waiting while all are still being hashed. Raises a
  // mismatch found so far, so that a bad file stops the copy early.
  std::span<std::uint8_t> next_buffer();
  // The first `length` bytes of the buffer last handed out, read from the source's
  // `source_offset`, went into the current file.
  void written(std::uint64_t source_offset, std::size_t length);
  // The current file, the disc's file number `index`, ends: its digest must be that of one of
  // the candidates every file before it matched, else the proof fails with "Imported file does
  // not match the accepted disc" naming `disc_path`.
  void file_done(std::size_t index, const std::filesystem::path& disc_path);
  // Waits until everything handed over is proven, and raises the first failure: the source's
  // own (a damaged container block) before any file's mismatch that follows from it.
  void finish();

 private:
  struct work {
    std::size_t buffer = 0;
    std::size_t length = 0;
    std::uint64_t source_offset = 0;
    bool file_end = false;
    std::size_t index = 0;  // of the disc's file that ends
    std::filesystem::path disc_path;
  };
  void hash_all();
  // Proves one piece of work: a buffer against the source and into the file's digest, or a
  // file's end against the lists. The failure, if any, to raise in the copy.
  std::exception_ptr prove(const work& next, platform::sha256_stream& stream);
  // Drops the candidates whose digest of file `index` is not `digest`; false when none is left.
  bool still_matching(const std::string& digest, std::size_t index);
  void raise_failure();  // with the lock held

  const candidate_digests& candidates_;
  std::unique_ptr<byte_proof> source_proof_;  // hashing only
  std::vector<bool> matching_;  // the candidates every file so far has matched; hashing only
  std::vector<platform::aligned_buffer> ring_;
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
