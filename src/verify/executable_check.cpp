#include "verify/executable_check.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/file_system_error.h"
#include "platform/path_queries.h"
#include "platform/read_only_file.h"
#include "verify/messages.h"
#include "verify/sha256.h"

namespace zorit {
namespace {

platform::entry_kind status_of(const std::filesystem::path& path) {
  std::error_code error;
  const platform::entry_kind kind = platform::status(path, error);
  raise_if(error, verify_messages::status_operation, path);
  return kind;
}

// The entry of `names` called `name`, exactly or else ignoring ASCII letter case (the first in
// byte order); `name` itself when there is none.
std::filesystem::path spelled_as_held(std::vector<std::filesystem::path> names,
                                      const std::string& name) {
  std::sort(names.begin(), names.end());
  const auto exact = std::find(names.begin(), names.end(), std::filesystem::path(name));
  if (exact != names.end()) {
    return *exact;
  }
  const auto folded = std::find_if(names.begin(), names.end(), [&](const std::filesystem::path& n) {
    return entry_key(n) == name;
  });
  return folded != names.end() ? *folded : std::filesystem::path(name);
}

void check_content(const platform::read_only_file& file, const executable_identity& expected) {
  if (file.size() != expected.size) {
    throw std::runtime_error(verify_messages::executable_required);
  }
  std::vector<std::uint8_t> content(static_cast<std::size_t>(expected.size));
  std::error_code error;
  file.read_at(0, content, error);
  if (error) {
    throw std::runtime_error(verify_messages::cannot_read_executable);
  }
  if (!digest_matches(sha256_hex(content), expected.digest)) {
    throw std::runtime_error(verify_messages::unsupported_executable);
  }
}

}  // namespace

void verify_image_executable(const disc_image& image, const std::vector<disc_file>& files,
                             const executable_identity& expected) {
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
  if (status_of(executable) != platform::entry_kind::regular) {
    throw std::runtime_error(verify_messages::executable_required);
  }
  std::error_code error;
  const std::uint64_t size = platform::file_size(executable, error);
  raise_if(error, verify_messages::file_size_operation, executable);
  if (size != expected.size) {
    throw std::runtime_error(verify_messages::executable_required);
  }
  {
    // Opened as the image is: a FIFO or device put in its place is refused at once, and the
    // whole file is read from the one file that was opened.
    std::vector<std::uint8_t> content(static_cast<std::size_t>(expected.size));
    const platform::read_only_file file(executable, error);
    if (!error) {
      file.read_at(0, content, error);
    }
    if (error) {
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
  if (status_of(data) != platform::entry_kind::directory) {
    throw std::runtime_error(verify_messages::data_folder_missing);
  }
}

void verify_folder_executable(const platform::folder_handle& folder,
                              const executable_identity& expected) {
  std::error_code error;
  const std::vector<std::filesystem::path> names = platform::list_folder(folder, error);
  if (error) {
    throw std::runtime_error(verify_messages::cannot_read_executable);
  }
  const platform::read_only_file file =
      platform::open_file_below(folder, spelled_as_held(names, "default.xex"), error);
  if (error) {
    // Missing, a link, a folder or anything else that is no regular file.
    throw std::runtime_error(verify_messages::executable_required);
  }
  check_content(file, expected);
  const platform::folder_handle data =
      platform::open_folder_below(folder, spelled_as_held(names, "data"), false, error);
  if (error) {
    throw std::runtime_error(verify_messages::data_folder_missing);
  }
}

}  // namespace zorit
