#include "disc/entry_name.h"

#include <stdexcept>
#include <string_view>

#include "base/device_names.h"
#include "disc/messages.h"

namespace zorit {
namespace {

constexpr std::string_view forbidden_name_characters = "<>:\"/\\|?*";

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
  if (is_reserved_device_name(name)) {
    throw std::runtime_error(disc_messages::reserved_name);
  }
}

}  // namespace zorit
