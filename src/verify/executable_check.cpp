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

void require_size(std::uint64_t size, const executable_identity& expected) {
  if (size != expected.size) {
    throw std::runtime_error(verify_messages::executable_required);
  }
}

// How the folder check reaches the folder's two entries. Each way raises its own failures for
// what it cannot reach (by path a failed status or size query, below a held folder a listing
// that fails), in its own order.
class folder_entries {
 public:
  virtual ~folder_entries() = default;
  // default.xex opened for reading, proven a regular file of `expected.size` bytes before it is
  // read.
  virtual platform::read_only_file open_executable(const executable_identity& expected) const = 0;
  // Whether `data` is a folder; raises what the lookup cannot answer.
  virtual bool has_data_folder() const = 0;
};

// By the paths `folder`/default.xex and `folder`/data, links followed, spelled as the folder
// holds them (platform::find_name).
class entries_by_path final : public folder_entries {
 public:
  explicit entries_by_path(const std::filesystem::path& folder) : folder_(folder) {}

  platform::read_only_file open_executable(const executable_identity& expected) const override {
    const std::filesystem::path executable = platform::find_name(folder_, "default.xex");
    if (status_of(executable) != platform::entry_kind::regular) {
      throw std::runtime_error(verify_messages::executable_required);
    }
    std::error_code error;
    const std::uint64_t size = platform::file_size(executable, error);
    raise_if(error, verify_messages::file_size_operation, executable);
    require_size(size, expected);
    // Opened as the image is: a FIFO or device put in its place is refused at once, and the
    // whole file is read from the one file that was opened.
    platform::read_only_file file(executable, error);
    if (error) {
      throw std::runtime_error(verify_messages::cannot_read_executable);
    }
    return file;
  }

  bool has_data_folder() const override {
    return status_of(platform::find_name(folder_, "data")) == platform::entry_kind::directory;
  }

 private:
  static platform::entry_kind status_of(const std::filesystem::path& path) {
    std::error_code error;
    const platform::entry_kind kind = platform::status(path, error);
    raise_if(error, verify_messages::status_operation, path);
    return kind;
  }

  const std::filesystem::path& folder_;
};

// Below the held folder, through no link, by the names its listing holds.
class entries_below_handle final : public folder_entries {
 public:
  explicit entries_below_handle(const platform::folder_handle& folder) : folder_(folder) {
    std::error_code error;
    names_ = platform::list_folder(folder, error);
    if (error) {
      throw std::runtime_error(verify_messages::cannot_read_executable);
    }
    std::sort(names_.begin(), names_.end());
  }

  platform::read_only_file open_executable(const executable_identity& expected) const override {
    std::error_code error;
    platform::read_only_file file =
        platform::open_file_below(folder_, spelled_as_held("default.xex"), error);
    if (error) {
      // Missing, a link, a folder or anything else that is no regular file.
      throw std::runtime_error(verify_messages::executable_required);
    }
    require_size(file.size(), expected);
    return file;
  }

  bool has_data_folder() const override {
    std::error_code error;
    platform::open_folder_below(folder_, spelled_as_held("data"), false, error);
    return !error;
  }

 private:
  // The entry called `name`, exactly or else ignoring ASCII letter case (the first in byte
  // order); `name` itself when there is none.
  std::filesystem::path spelled_as_held(const std::string& name) const {
    const auto exact = std::find(names_.begin(), names_.end(), std::filesystem::path(name));
    if (exact != names_.end()) {
      return *exact;
    }
    const auto folded =
        std::find_if(names_.begin(), names_.end(),
                     [&](const std::filesystem::path& held) { return entry_key(held) == name; });
    return folded != names_.end() ? *folded : std::filesystem::path(name);
  }

  const platform::folder_handle& folder_;
  std::vector<std::filesystem::path> names_;  // in byte order
};

// The folder check, whichever way its entries are reached: the executable's size, its content
// and digest, then the data folder, so that a folder lacking both reports the executable.
void verify_folder(const folder_entries& entries, const executable_identity& expected) {
  {
    const platform::read_only_file file = entries.open_executable(expected);
    std::vector<std::uint8_t> content(static_cast<std::size_t>(expected.size));
    std::error_code error;
    file.read_at(0, content, error);
    if (error) {
      throw std::runtime_error(verify_messages::cannot_read_executable);
    }
    // By path the size is taken before the file is opened: a file swapped in meanwhile is
    // refused by its own size.
    require_size(file.size(), expected);
    if (!digest_matches(sha256_hex(content), expected.digest)) {
      throw std::runtime_error(verify_messages::unsupported_executable);
    }
  }
  if (!entries.has_data_folder()) {
    throw std::runtime_error(verify_messages::data_folder_missing);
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
  verify_folder(entries_by_path(folder), expected);
}

void verify_folder_executable(const platform::folder_handle& folder,
                              const executable_identity& expected) {
  verify_folder(entries_below_handle(folder), expected);
}

}  // namespace zorit
