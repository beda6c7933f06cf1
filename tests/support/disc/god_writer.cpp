/*
 * Splits a partition into data files and hashes it from the bottom up: blocks into a group's hash
 * block, hash blocks into the file's master block, a master block into that of the file before it,
 * and the first master into the signed header. write_container does this for both outputs and
 * hands finished pieces to a sink, which fills vectors or writes files. Files come from the
 * highest index down and a file's master block comes last, at offset 0, so a sink must accept
 * pieces out of order.
 */
#include "support/disc/god_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "disc/god_container.h"
#include "disc/god_layout.h"
#include "platform/digest.h"

namespace zorit::test {
namespace {

using namespace god;

// Where the writer puts bytes: (data file, offset in it, bytes).
using data_sink =
    std::function<void(std::uint32_t file, std::uint64_t offset, std::span<const std::uint8_t>)>;

void put_digest(std::span<std::uint8_t> out, std::size_t at, const platform::sha1_digest_bytes& d) {
  std::copy(d.begin(), d.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Writes every data file, the last first, so that each master block can name the next file's;
// returns the header. Holds one group's data at a time.
bytes write_container(std::uint64_t volume_size, const volume_reader& volume,
                      const std::string& magic, const data_sink& sink) {
  // A size of 0 would give no data file and no master digest for the header. The magic is copied
  // over the header's first bytes, so its length must match the field.
  if (volume_size == 0 || magic.size() != 4) {
    throw std::invalid_argument("a container needs a partition and a four-byte magic");
  }
  const std::uint64_t file_data = data_blocks_per_file * block_size;
  // Rounds up: a partition one byte longer than 2 * file_data needs 3 data files, the last holding
  // that one byte.
  const auto count = static_cast<std::uint32_t>((volume_size + file_data - 1) / file_data);
  platform::sha1_hasher hasher;
  // Digest of the master block finished last. Inside the loop it belongs to file + 1, and after
  // the loop to file 0, whose digest the header takes.
  platform::sha1_digest_bytes next_master{};
  bytes group(static_cast<std::size_t>(data_blocks_per_group * block_size));
  for (std::uint32_t file = count; file-- > 0;) {
    const std::uint64_t start = file * file_data;
    const std::uint64_t end = std::min(volume_size, start + file_data);
    bytes master(block_size, 0);
    std::uint64_t group_index = 0;
    for (std::uint64_t at = start; at < end; at += data_blocks_per_group * block_size) {
      const std::uint64_t length =
          std::min<std::uint64_t>(end - at, data_blocks_per_group * block_size);
      const std::span<std::uint8_t> data(group.data(), static_cast<std::size_t>(length));
      volume(at, data);
      bytes sub_hashes(block_size, 0);
      for (std::uint64_t b = 0; b * block_size < length; ++b) {
        // The partition's last block may be partial; its digest then covers just the bytes
        // present, with no padding.
        const std::uint64_t piece = std::min<std::uint64_t>(block_size, length - b * block_size);
        put_digest(sub_hashes, static_cast<std::size_t>(b * digest_size),
                   god_sha1(hasher, data.subspan(static_cast<std::size_t>(b * block_size),
                                                 static_cast<std::size_t>(piece))));
      }
      put_digest(master, static_cast<std::size_t>(group_index * digest_size),
                 god_sha1(hasher, sub_hashes));
      sink(file, sub_hash_offset(group_index), sub_hashes);
      sink(file, sub_hash_offset(group_index) + block_size, data);
      ++group_index;
    }
    // The last file has no successor, so its slot stays zero. The digest must go in before the
    // master block is hashed below, since that hash is what ties file to file.
    if (file + 1 < count) {
      put_digest(master, next_master_digest_at, next_master);
    }
    sink(file, 0, master);
    next_master = god_sha1(hasher, master);
  }

  bytes header(god_header::encoded_size, 0);
  std::copy(magic.begin(), magic.end(), header.begin());
  // Big-endian field: the byte at +2 carries bits 8 to 15, and the other three are left zero.
  header[god_header::content_type_at + 2] = static_cast<std::uint8_t>(content_type_god >> 8);
  // Little-endian, unlike the content type: 300 (0x12C) is stored as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) {
    header[god_header::data_file_count_at + i] = static_cast<std::uint8_t>(count >> (8 * i));
  }
  put_digest(header, god_header::first_master_digest_at, next_master);
  // Comes after the other fields are set: a later change behind header_digest_from would make the
  // digest stale.
  sign_god_header(header);
  return header;
}

}  // namespace

god_files make_god_container(std::uint64_t volume_size, const volume_reader& volume,
                             const std::string& magic) {
  god_files out;
  out.header = write_container(
      volume_size, volume, magic,
      [&](std::uint32_t file, std::uint64_t offset, std::span<const std::uint8_t> data) {
        if (out.data.size() <= file) {
          out.data.resize(file + 1);
        }
        bytes& target = out.data[file];
        // Grows to the end of the piece but never shrinks, because the master block arrives at
        // offset 0 after the data behind it.
        target.resize(std::max<std::size_t>(target.size(), offset + data.size()));
        std::copy(data.begin(), data.end(), target.begin() + static_cast<std::ptrdiff_t>(offset));
      });
  return out;
}

std::uint32_t write_god_container(const built_image& image,
                                  const std::filesystem::path& header_path,
                                  const std::string& magic) {
  return write_god_container(
      image.size() - image.partition_base(),
      [&](std::uint64_t offset, std::span<std::uint8_t> out) {
        const bytes part = image.read(image.partition_base() + offset, out.size());
        std::copy(part.begin(), part.end(), out.begin());
      },
      header_path, magic);
}

std::uint32_t write_god_container(std::uint64_t volume_size, const volume_reader& volume,
                                  const std::filesystem::path& header_path,
                                  const std::string& magic) {
  const std::filesystem::path folder = god_data_folder_of(header_path);
  std::filesystem::create_directories(folder);
  std::uint32_t open_index = ~std::uint32_t{0};
  std::fstream open_file;
  std::uint32_t count = 0;
  const bytes header = write_container(
      volume_size, volume, magic,
      [&](std::uint32_t file, std::uint64_t offset, std::span<const std::uint8_t> data) {
        if (file != open_index) {
          open_file.close();
          // Truncates, so all the pieces of one file must come in one run: going back to an
          // earlier file would erase it. write_container finishes a file before it starts the
          // next.
          open_file.open(god_data_file_of(header_path, file),
                         std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
          open_index = file;
          count = std::max(count, file + 1);
        }
        open_file.seekp(static_cast<std::streamoff>(offset));
        open_file.write(reinterpret_cast<const char*>(data.data()),
                        static_cast<std::streamsize>(data.size()));
        if (!open_file) {
          throw std::runtime_error("cannot write test container " + header_path.string());
        }
      });
  open_file.close();
  std::ofstream out(header_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()),
            static_cast<std::streamsize>(header.size()));
  if (!out) {
    throw std::runtime_error("cannot write test container " + header_path.string());
  }
  return count;
}

std::filesystem::path god_data_folder_of(const std::filesystem::path& header_path) {
  std::filesystem::path folder = header_path;
  // Appends to the file name instead of adding a path part: "game" becomes "game.data".
  folder += ".data";
  return folder;
}

std::filesystem::path god_data_file_of(const std::filesystem::path& header_path,
                                       std::uint32_t index) {
  char name[16];
  // Pads to at least four digits: 7 gives Data0007. The longest 32-bit index has ten, which the
  // buffer still holds with the NUL.
  std::snprintf(name, sizeof name, "Data%04u", static_cast<unsigned>(index));
  return god_data_folder_of(header_path) / name;
}

void sign_god_header(std::span<std::uint8_t> header) {
  platform::sha1_hasher hasher;
  const auto digest = god_sha1(hasher, header.subspan(god_header::header_digest_from));
  put_digest(header, god_header::header_digest_at, digest);
}

void write_god_title(const std::filesystem::path& header_path, const std::u16string& title) {
  std::ifstream in(header_path, std::ios::binary);
  bytes header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  if (header.size() < god_header::encoded_size || title.size() * 2 > god_header::title_name_size) {
    throw std::runtime_error("write_god_title: no header, or a title too long for its field");
  }
  // Clears the whole field first, so no end of a longer earlier title remains.
  std::fill_n(header.begin() + god_header::title_name_at, god_header::title_name_size, 0);
  for (std::size_t i = 0; i < title.size(); ++i) {
    header[god_header::title_name_at + 2 * i] = static_cast<std::uint8_t>(title[i] >> 8);
    header[god_header::title_name_at + 2 * i + 1] = static_cast<std::uint8_t>(title[i] & 0xFF);
  }
  sign_god_header(header);
  std::ofstream out(header_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()),
            static_cast<std::streamsize>(header.size()));
  // Flushing brings a failed write to light here; the destructor would hide it.
  if (!out.flush()) {
    throw std::runtime_error("write_god_title: cannot write the header");
  }
}

}  // namespace zorit::test
