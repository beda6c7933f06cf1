#include "disc/entry_name.h"

#include <stdexcept>
#include <string_view>

#include "base/ascii.h"
#include "disc/messages.h"

namespace zorit {
namespace {

constexpr std::string_view forbidden_name_characters = "<>:\"/\\|?*";

bool is_reserved_stem(std::string_view name) {
  const std::string_view stem = name.substr(0, name.find('.'));
  const auto is = [](std::string_view text, std::string_view device) {
    return equal_ignoring_ascii_case(text, device);
  };
  if (stem.size() == 3) {
    return is(stem, "con") || is(stem, "prn") || is(stem, "aux") || is(stem, "nul");
  }
  if (stem.size() == 4) {
    const std::string_view prefix = stem.substr(0, 3);
    return (is(prefix, "com") || is(prefix, "lpt")) && stem[3] >= '1' && stem[3] <= '9';
  }
  return false;
}

}  // namespace

void check_entry_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.back() == ' ' || name.back() == '.') {
    throw std::runtime_error(disc_messages::invalid_name);
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || forbidden_name_characters.find(c) != std::string_view::npos) {
      throw std::runtime_error(disc_messages::unsafe_name);
    }
  }
  if (is_reserved_stem(name)) {
    throw std::runtime_error(disc_messages::reserved_name);
  }
}

}  // namespace zorit
