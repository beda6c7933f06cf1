#include "import/destination_names.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>

#include "base/system_text.h"
#include "import/messages.h"
#include "platform/path_queries.h"
#include "platform/paths.h"

namespace zorit {
namespace {

// The longest name of one folder on the systems and file systems the tool knows: 255 bytes on
// Linux's, 255 UTF-16 units on Windows'.
constexpr std::size_t max_folder_name_length = 255;

}  // namespace

void check_destination_form(const std::filesystem::path& typed) {
  if (typed.empty()) {
    throw std::runtime_error(import_messages::destination_empty);
  }
  const char* refusal = nullptr;
  switch (platform::classify_destination(typed)) {
    case platform::destination_form::usable:
      return;
    case platform::destination_form::device_path:
      refusal = import_messages::device_path;
      break;
    case platform::destination_form::forbidden_character:
      refusal = import_messages::forbidden_character;
      break;
    case platform::destination_form::reserved_name:
      refusal = import_messages::reserved_name;
      break;
    case platform::destination_form::trailing_dot_or_space:
      refusal = import_messages::trailing_dot_or_space;
      break;
  }
  throw std::runtime_error(std::string(refusal) + ": \"" + narrow_path(typed) + "\"");
}

std::filesystem::path unfinished_import_path(const std::filesystem::path& destination) {
  using string_type = std::filesystem::path::string_type;
  const std::size_t suffix_length = std::char_traits<char>::length(unfinished_suffix);
  string_type name = destination.filename().native();
  if (name.size() + suffix_length > max_folder_name_length) {
    // FNV-1a over the name's units: two long names that share their beginning still get
    // unfinished folders of their own.
    std::uint32_t checksum = 2166136261U;
    for (const auto unit : name) {
      checksum = (checksum ^ static_cast<std::uint32_t>(unit)) * 16777619U;
    }
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(checksum));
    std::size_t kept = max_folder_name_length - suffix_length - 9;
    // Never cut a character in two: a UTF-8 sequence's continuation bytes, or the second half of
    // a UTF-16 surrogate pair, go with the character they belong to.
    const auto continues = [](auto unit) {
      const auto value = static_cast<std::uint32_t>(
          static_cast<std::make_unsigned_t<string_type::value_type>>(unit));
      return sizeof unit == 1 ? (value & 0xC0U) == 0x80U : value >= 0xDC00U && value <= 0xDFFFU;
    };
    while (kept > 0 && continues(name[kept])) {
      --kept;
    }
    name.resize(kept);
    name.push_back('~');
    name.append(std::begin(digits), std::begin(digits) + 8);
  }
  name.append(unfinished_suffix, unfinished_suffix + suffix_length);
  return destination.parent_path() / std::filesystem::path(name);
}

bool is_unfinished_import(const std::filesystem::path& folder) {
  std::error_code error;
  return platform::examine_component(folder / unfinished_marker_name, error) !=
             platform::component_state::missing &&
         !error;
}

}  // namespace zorit
