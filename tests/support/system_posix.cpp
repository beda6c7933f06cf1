#include "support/system.h"

namespace zorit::test {

bool on_windows() {
  return false;
}

bool under_wine() {
  return false;
}

bool narrow_set_is_utf8() {
  return true;
}

std::optional<std::string> known_system_text(system_text text) {
  switch (text) {
    case system_text::not_found:
      return "No such file or directory";
    case system_text::link_loop:
      return "Too many levels of symbolic links";
    case system_text::name_too_long:
      return "File name too long";
  }
  return std::nullopt;
}

}  // namespace zorit::test
