/*
 * Turns the header record into a god_header without judging any value: open_god_container proves
 * the record's digest before the call and checks the layout and file count after it.
 */
#include "disc/god_layout.h"

#include <algorithm>

#include "disc/coding.h"

namespace zorit {

god_header god_header::decode(std::span<const std::uint8_t, encoded_size> bytes) {
  god_header header;
  const auto copy_from = [&](std::size_t at, std::span<std::uint8_t> out) {
    const auto found = checked_bytes(bytes, at, out.size());
    std::copy(found.begin(), found.end(), out.begin());
  };
  copy_from(magic_at, header.magic);
  copy_from(header_digest_at, header.header_digest);
  header.content_type = decode_u32be(bytes, content_type_at);
  copy_from(first_master_digest_at, header.first_master_digest);
  header.features = decode_u8(bytes, features_at);
  // This field and the next are little-endian, unlike content_type: bytes 01 00 00 give 1.
  header.start_block = decode_u24le(bytes, start_block_at);
  header.data_file_count = decode_u32le(bytes, data_file_count_at);
  return header;
}

}  // namespace zorit
