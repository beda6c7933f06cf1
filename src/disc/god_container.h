// A Games on Demand container as a byte source: a header file and its data files that hold a
// disc's game partition. The source serves the partition's bytes (byte 0 is the partition's
// sector 0), and no byte leaves read() before its block, the block's sub-hash block, every
// master block up to the header and the header itself have matched their SHA-1 digests, so it
// proves on read: its deferred_proof() (byte_source.h) reads bytes unproven and proves them the
// same way, block by block, one proof for each thread.
// Any mismatch or misshapen part raises "Damaged Games on Demand container".
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "disc/byte_source.h"
#include "platform/digest.h"

namespace zorit {

// The SHA-1 of `bytes`, as the container's checks take it; raises "Cannot initialize SHA-1" or
// "SHA-1 calculation failed" when the system cannot hash.
platform::sha1_digest_bytes god_sha1(platform::sha1_hasher& hasher,
                                     std::span<const std::uint8_t> bytes);

// True when `header` starts like a container's header file: "CON ", "LIVE" or "PIRS", and the
// content type 0x7000 (big-endian at 0x344). Reads only those bytes and proves nothing more.
bool is_god_header(const byte_source& header);

// The title that `header` (a container's header file, is_god_header) carries at
// god_header::title_name_at, in UTF-16; empty when it carries none. Reads only that field and
// proves nothing: the text is the header's, whatever it holds.
std::u16string god_title(const byte_source& header);

// Where a container's data files come from: the folder beside the header, or memory.
class god_data_files {
 public:
  virtual ~god_data_files() = default;
  // Data file `index` (DataNNNN), or null when nothing is there under its name. Raises when
  // something is there but cannot be opened, or when the folder itself cannot be.
  virtual std::unique_ptr<byte_source> open(std::uint32_t index) const = 0;
  // Whether anything is there under the name of data file `index`.
  virtual bool present(std::uint32_t index) const = 0;
};

// The data files of the header file at `header_path`: "<header_path>.data/Data0000", ..., each
// opened once as a regular file. A folder or file that cannot be opened raises the "file_size"
// file_system_error naming it.
std::unique_ptr<god_data_files> god_data_folder(const std::filesystem::path& header_path);

// Opens the container: proves the header against its own digest, refuses any layout but the
// plain one ("Unsupported Games on Demand container layout"), opens every data file the header
// counts, checks their sizes and that no further one is there, and proves each master block
// against the chain from the header, and the last block, so that the size is proven too. What
// decides a byte served comes from the header as read and proven here, once: is_god_header and
// god_title read other fields of it, to tell a container and to name a folder. The source serves
// one reader at a time (see byte_source); reads that follow one another are proven a window ahead
// on a second thread (read_ahead_source), which overlaps the hashing with what the reader does with
// the bytes.
std::unique_ptr<byte_source> open_god_container(const byte_source& header,
                                                const god_data_files& files);

}  // namespace zorit
