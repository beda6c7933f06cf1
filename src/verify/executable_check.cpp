#include "verify/executable_check.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "disc/file_list.h"
#include "platform/files.h"
#include "platform/image_input.h"
#include "verify/messages.h"
#include "verify/sha256.h"

namespace zorit {

void verify_image_executable(const disc_image& image, const executable_identity& expected) {
  const std::vector<disc_file> files = list_files(image);
  const auto executable = std::find_if(files.begin(), files.end(), [](const disc_file& file) {
    return entry_key(file.path) == "default.xex";
  });
  if (executable == files.end()) {
    throw std::runtime_error(verify_messages::no_executable_in_image);
  }
  if (executable->size != expected.size) {
    throw std::runtime_error(verify_messages::unsupported_disc);
  }
  const std::vector<std::uint8_t> content = image.read_extent(executable->offset, expected.size);
  if (!digest_matches(sha256_hex(content), expected.digest)) {
    throw std::runtime_error(verify_messages::unsupported_disc);
  }
}

void verify_folder_executable(const std::filesystem::path& folder,
                              const executable_identity& expected) {
  const std::filesystem::path executable = platform::find_name(folder, "default.xex");
  if (platform::status(executable, verify_messages::status_operation) !=
      platform::entry_kind::regular) {
    throw std::runtime_error(verify_messages::executable_required);
  }
  if (platform::file_size(executable) != expected.size) {
    throw std::runtime_error(verify_messages::executable_required);
  }
  {
    // Opened as the image is: a FIFO or device put in its place is refused at once, and the
    // whole file is read from the one file that was opened.
    std::vector<std::uint8_t> content(static_cast<std::size_t>(expected.size));
    std::error_code error;
    const platform::image_file file(executable, error);
    if (error || !file.read_at(0, content)) {
      throw std::runtime_error(verify_messages::cannot_read_executable);
    }
    if (file.size() != expected.size) {
      throw std::runtime_error(
          verify_messages::executable_required);  // replaced since its size was taken
    }
    if (!digest_matches(sha256_hex(content), expected.digest)) {
      throw std::runtime_error(verify_messages::unsupported_executable);
    }
  }
  const std::filesystem::path data = platform::find_name(folder, "data");
  if (platform::status(data, verify_messages::status_operation) !=
      platform::entry_kind::directory) {
    throw std::runtime_error(verify_messages::data_folder_missing);
  }
}

}  // namespace zorit
