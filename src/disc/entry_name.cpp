#include "disc/entry_name.h"

#include <array>
#include <stdexcept>
#include <string>

namespace zorit {
namespace {

constexpr std::string_view forbidden_name_characters = "<>:\"/\\|?*";

char to_lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_reserved_stem(std::string_view name) {
  const std::string_view raw_stem = name.substr(0, name.find('.'));
  std::string stem(raw_stem);
  for (char& c : stem) {
    c = to_lower_ascii(c);
  }
  if (stem.size() == 3) {
    return stem == "con" || stem == "prn" || stem == "aux" || stem == "nul";
  }
  if (stem.size() == 4) {
    const std::string_view prefix = std::string_view(stem).substr(0, 3);
    return (prefix == "com" || prefix == "lpt") && stem[3] >= '1' && stem[3] <= '9';
  }
  return false;
}

}  // namespace

void check_entry_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.back() == ' ' || name.back() == '.') {
    throw std::runtime_error("Invalid disc entry name");
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || forbidden_name_characters.find(c) != std::string_view::npos) {
      throw std::runtime_error("Unsafe disc entry name");
    }
  }
  if (is_reserved_stem(name)) {
    throw std::runtime_error("Reserved disc entry name");
  }
}

}  // namespace zorit
