#include "platform/errors.h"

namespace zorit::platform {
namespace {

class category : public std::error_category {
 public:
  const char* name() const noexcept override { return "zorit platform"; }

  std::string message(int value) const override {
    switch (static_cast<errc>(value)) {
      case errc::link_in_path:
        return "A symbolic link or junction stands in the path";
      case errc::folder_replaced:
        // Reported as the system reports a name already taken.
        return system_error_text(std::make_error_code(std::errc::file_exists));
      case errc::folder_exists:
        return "The folder exists already";
      case errc::not_that_folder:
        return "Not the expected folder";
      case errc::end_of_file:
        return "The file ends before the bytes asked for";
      case errc::not_open:
        return "The file is not open";
      case errc::sha256_unavailable:
        return "Cannot initialize SHA-256";
      case errc::sha256_failed:
        return "SHA-256 calculation failed";
      case errc::sha1_unavailable:
        return "Cannot initialize SHA-1";
      case errc::sha1_failed:
        return "SHA-1 calculation failed";
      case errc::cloud_folder_in_path:
        return "A cloud-synced folder stands in the path";
      case errc::held_by_another_program:
        return "Another program keeps a file inside open";
      case errc::foreign_entries_left:
        return "The folder holds entries that were not to be removed";
    }
    return "Unknown platform error";
  }

  std::error_condition default_error_condition(int value) const noexcept override {
    if (static_cast<errc>(value) == errc::folder_replaced) {
      return std::errc::file_exists;
    }
    return {value, *this};
  }
};

}  // namespace

const std::error_category& platform_category() noexcept {
  static const category instance;
  return instance;
}

std::error_code make_error_code(errc condition) noexcept {
  return {static_cast<int>(condition), platform_category()};
}

std::error_code system_error_code(int code) {
  return {code, std::system_category()};
}

}  // namespace zorit::platform
