#include "disc/entry_name.h"

#include <stdexcept>
#include <string_view>

#include "base/device_names.h"
#include "base/name_characters.h"
#include "disc/messages.h"

namespace zorit {

void check_entry_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || ends_in_dot_or_space(name)) {
    throw std::runtime_error(disc_messages::invalid_name);
  }
  for (const char c : name) {
    // Beyond the characters Windows refuses, a disc name holds printable ASCII only.
    if (static_cast<unsigned char>(c) > 0x7E || is_forbidden_in_windows_name(c)) {
      throw std::runtime_error(disc_messages::unsafe_name);
    }
  }
  if (is_reserved_device_name(name)) {
    throw std::runtime_error(disc_messages::reserved_name);
  }
}

}  // namespace zorit
