#include "support/host/files.h"

#include <stdexcept>

namespace zorit::test {

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
}

void patch_file(const std::filesystem::path& path, std::uint64_t offset,
                const std::vector<std::uint8_t>& data) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!file) {
    throw std::runtime_error("cannot patch " + path.string());
  }
}

}  // namespace zorit::test
