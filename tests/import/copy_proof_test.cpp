#include "import/copy_proof.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "import/messages.h"
#include "support/outcomes/outcome.h"
#include "verify/sha256.h"

namespace zorit {
namespace {

using bytes = std::vector<std::uint8_t>;

// Small buffers, so that each file takes several.
constexpr std::size_t small_buffer = 16;

// The source's byte at `offset`.
std::uint8_t source_byte(std::uint64_t offset) {
  return static_cast<std::uint8_t>(offset * 7 % 251);
}

// A source whose proofs fail where the bytes are not its own or at chosen offsets, and which can
// hold the proof of one offset until the test lets it go.
class fake_source final : public byte_source {
 public:
  std::uint64_t size() const override { return std::uint64_t{1} << 30; }
  void read(std::uint64_t, std::span<std::uint8_t> out) const override {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
  }
  std::unique_ptr<byte_proof> deferred_proof() const override {
    return std::make_unique<proof>(const_cast<fake_source&>(*this));
  }

  std::set<std::uint64_t> failing;
  std::optional<std::uint64_t> held;

  // Waits until `count` proofs have failed, then lets the held proof go on.
  void release_after_failures(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ >= count; });
    released_ = true;
    changed_.notify_all();
  }

 private:
  class proof final : public byte_proof {
   public:
    explicit proof(fake_source& source) : source_(source) {}
    void read_unproven(std::uint64_t offset, std::span<std::uint8_t> out) const override {
      for (std::size_t at = 0; at < out.size(); ++at) {
        out[at] = source_byte(offset + at);
      }
    }
    void prove(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
      std::unique_lock lock(source_.mutex_);
      if (source_.held == offset) {
        source_.changed_.wait(lock, [&] { return source_.released_; });
      }
      bool own = true;
      for (std::size_t at = 0; at < bytes.size(); ++at) {
        own = own && bytes[at] == source_byte(offset + at);
      }
      if (!own || source_.failing.contains(offset)) {
        ++source_.failed_;
        source_.changed_.notify_all();
        throw std::runtime_error("damaged at " + std::to_string(offset));
      }
    }

   private:
    fake_source& source_;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t failed_ = 0;
  bool released_ = false;
};

struct disc_file_data {
  bytes content;
  std::uint64_t offset = 0;  // in the source
};

// Files of `sizes`, one after the other in the source.
std::vector<disc_file_data> files_of(const std::vector<std::size_t>& sizes) {
  std::vector<disc_file_data> files;
  std::uint64_t offset = 0;
  for (const std::size_t size : sizes) {
    bytes content(size);
    for (std::size_t at = 0; at < size; ++at) {
      content[at] = source_byte(offset + at);
    }
    files.push_back({content, offset});
    offset += size;
  }
  return files;
}

// Four files of 40 bytes: three small buffers each.
std::vector<disc_file_data> four_files() {
  return files_of({40, 40, 40, 40});
}

std::vector<std::string> digests_of(const std::vector<disc_file_data>& files) {
  std::vector<std::string> digests;
  for (const disc_file_data& file : files) {
    digests.push_back(sha256_hex(file.content));
  }
  return digests;
}

// Copies `files` through a proof as the import does, and how it ended.
std::string prove_copy(const std::vector<disc_file_data>& files,
                       const std::vector<std::vector<std::string>>& lists,
                       const fake_source* source, std::size_t workers,
                       std::size_t buffer_size = small_buffer,
                       const copy_proof::thread_start& start = {}) {
  candidate_digests candidates;
  for (const auto& list : lists) {
    candidates.emplace_back(list.begin(), list.end());
  }
  return test::outcome_of(
      [&] {
        copy_proof proof(buffer_size, candidates, source, workers, start);
        for (std::size_t index = 0; index < files.size(); ++index) {
          const bytes& content = files[index].content;
          for (std::size_t done = 0; done < content.size();) {
            const std::span<std::uint8_t> buffer = proof.next_buffer(content.size() - done);
            const std::size_t length = std::min(buffer.size(), content.size() - done);
            std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(done), length,
                        buffer.begin());
            proof.written(files[index].offset + done, length);
            done += length;
          }
          proof.file_done(index, "file" + std::to_string(index));
        }
        proof.finish();
      },
      "passed");
}

std::string mismatch(const std::string& path) {
  return std::string(import_messages::imported_file_differs) + ": \"" + path + "\"";
}

// Files proven side by side still meet the lists in the copy's order: the file named is the
// one at which no list is left, whatever the number of threads.
TEST(copy_proof, names_the_file_at_which_no_list_is_left) {
  const std::vector<disc_file_data> files = four_files();
  const std::vector<std::string> right = digests_of(files);
  std::vector<std::string> wrong_1 = right;
  wrong_1[1] = sha256_hex(bytes{1});
  ASSERT_NE(wrong_1[1], right[1]);
  std::vector<std::string> wrong_3 = right;
  wrong_3[3] = sha256_hex(bytes{3});
  std::vector<std::string> wrong_1_and_3 = wrong_1;
  wrong_1_and_3[3] = wrong_3[3];
  struct change {
    const char* name;
    std::vector<std::vector<std::string>> lists;
    std::string outcome;
  };
  const std::vector<change> changes = {
      {"every file matches", {right}, "passed"},
      {"one of two lists matches", {wrong_1, right}, "passed"},
      {"the first of two bad files is named", {wrong_1_and_3}, mismatch("file1")},
      {"each list matches up to another file", {wrong_3, wrong_1}, mismatch("file3")},
      {"the last file is bad", {wrong_3}, mismatch("file3")},
  };
  for (std::size_t workers = 1; workers <= 3; ++workers) {
    for (const change& c : changes) {
      SCOPED_TRACE(std::string(c.name) + ", threads: " + std::to_string(workers));
      EXPECT_EQ(prove_copy(files, c.lists, nullptr, workers), c.outcome);
    }
  }
}

// A failure found late for an earlier file wins over one found first for a later file: the
// proof of file 0's first buffer is held until file 1's damage has been found. With the lists,
// each file's bytes stay with one thread, so file 1 goes to a thread that is not held.
TEST(copy_proof, raises_the_failure_first_in_the_copys_order_whatever_finishes_first) {
  const std::vector<disc_file_data> files = four_files();
  const std::vector<std::string> right = digests_of(files);
  std::vector<std::string> wrong_0 = right;
  wrong_0[0] = sha256_hex(bytes{0});
  struct race {
    const char* name;
    std::vector<std::vector<std::string>> lists;
    std::set<std::uint64_t> failing;
    std::string outcome;
  };
  const std::vector<race> races = {
      {"damage in both files", {right}, {0, 56}, "damaged at 0"},
      {"a mismatch of file 0, damage in file 1", {wrong_0}, {56}, mismatch("file0")},
      // The damage before the mismatch that follows from it.
      {"damage and a mismatch in file 0", {wrong_0}, {0, 56}, "damaged at 0"},
  };
  for (std::size_t workers = 2; workers <= 3; ++workers) {
    for (const race& r : races) {
      SCOPED_TRACE(std::string(r.name) + ", threads: " + std::to_string(workers));
      fake_source source;
      source.failing = r.failing;
      source.failing.insert(56);
      source.held = 0;
      std::thread release([&] { source.release_after_failures(1); });
      EXPECT_EQ(prove_copy(files, r.lists, &source, workers), r.outcome);
      release.join();
    }
  }
}

// Within one file, the damage is raised before the file's mismatch it causes, and the first
// damaged buffer before later ones.
TEST(copy_proof, damage_comes_before_the_mismatch_it_causes) {
  const std::vector<disc_file_data> files = four_files();
  std::vector<std::string> wrong_2 = digests_of(files);
  wrong_2[2] = sha256_hex(bytes{2});
  for (std::size_t workers = 1; workers <= 3; ++workers) {
    SCOPED_TRACE("threads: " + std::to_string(workers));
    fake_source source;
    source.failing = {96, 112};  // file 2's second and third buffers
    EXPECT_EQ(prove_copy(files, {wrong_2}, &source, workers), "damaged at 96");
    EXPECT_EQ(prove_copy(files, {}, &source, workers), "damaged at 96");
  }
}

// Small files share a buffer, each from a block's boundary: every file is still proven from its
// own bytes, against the source and against its digest.
TEST(copy_proof, files_that_share_a_buffer_are_each_proven_from_their_own_bytes) {
  const std::size_t block = platform::direct_write_alignment;
  const std::vector<disc_file_data> files =
      files_of({1, 100, block - 1, block, block + 1, 0, 3 * block, 3 * block + 1, 7, 5000});
  const std::vector<std::string> right = digests_of(files);
  std::vector<std::string> wrong_8 = right;
  wrong_8[8] = sha256_hex(bytes{8});
  for (std::size_t workers = 1; workers <= 3; ++workers) {
    SCOPED_TRACE("threads: " + std::to_string(workers));
    fake_source source;
    EXPECT_EQ(prove_copy(files, {right}, &source, workers, 3 * block), "passed");
    EXPECT_EQ(prove_copy(files, {}, &source, workers, 3 * block), "passed");
    EXPECT_EQ(prove_copy(files, {wrong_8}, &source, workers, 3 * block), mismatch("file8"));
    source.failing = {files[4].offset};
    EXPECT_EQ(prove_copy(files, {right}, &source, workers, 3 * block),
              "damaged at " + std::to_string(files[4].offset));
  }
}

// A proving thread for every processor, as the copy leaves them idle while it waits for the
// disk, up to the cap; a machine that cannot tell its processors still proves. The ring holds a
// buffer at least for every thread, and stays within its bound however many there are.
TEST(copy_proof, sizes_its_threads_and_ring_from_the_processors) {
  struct size_case {
    std::size_t processors;
    std::size_t workers;
  };
  const std::vector<size_case> cases = {
      {0, 1},
      {1, 1},
      {2, 2},
      {8, 8},
      {max_proof_workers, max_proof_workers},
      {max_proof_workers + 1, max_proof_workers},
      {256, max_proof_workers},
  };
  for (const size_case& c : cases) {
    SCOPED_TRACE("processors: " + std::to_string(c.processors));
    EXPECT_EQ(proof_workers(c.processors), c.workers);
  }
  for (std::size_t workers = 0; workers <= 4 * max_proof_workers; ++workers) {
    SCOPED_TRACE("workers: " + std::to_string(workers));
    EXPECT_GE(copy_proof::ring_buffers(workers), std::max<std::size_t>(workers, 1));
    EXPECT_LE(copy_proof::ring_buffers(workers), copy_proof::max_ring_buffers);
  }
}

// A thread that cannot start, for want of threads or of memory, leaves the proof to those that
// could; with none, the proof raises why. No thread is ever left running, which would end the
// process.
TEST(copy_proof, proves_on_the_threads_that_could_start) {
  const std::vector<disc_file_data> files = four_files();
  const std::vector<std::string> right = digests_of(files);
  std::vector<std::string> wrong_1 = right;
  wrong_1[1] = sha256_hex(bytes{1});
  struct refusal {
    const char* name;
    std::function<void()> raise;
  };
  const std::vector<refusal> refusals = {
      {"no threads left",
       [] {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
       }},
      {"no memory left", [] { throw std::bad_alloc(); }},
  };
  constexpr std::size_t workers = 3;
  for (const refusal& r : refusals) {
    for (std::size_t refused = 0; refused < workers; ++refused) {
      SCOPED_TRACE(std::string(r.name) + ", refused: thread " + std::to_string(refused));
      std::size_t started = 0;
      const copy_proof::thread_start start = [&](std::function<void()> body) {
        if (started == refused) {
          r.raise();
        }
        ++started;
        return std::thread(std::move(body));
      };
      const std::string raised = test::outcome_of(r.raise, "");
      EXPECT_EQ(prove_copy(files, {right}, nullptr, workers, small_buffer, start),
                refused == 0 ? raised : "passed");
      EXPECT_EQ(started, refused);
      started = 0;
      EXPECT_EQ(prove_copy(files, {wrong_1}, nullptr, workers, small_buffer, start),
                refused == 0 ? raised : mismatch("file1"));
    }
  }
}

}  // namespace
}  // namespace zorit
