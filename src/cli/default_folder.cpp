#include "cli/default_folder.h"

#include <algorithm>
#include <string_view>

#include "base/ascii.h"
#include "base/device_names.h"
#include "base/name_characters.h"

namespace zorit::cli {
namespace {

// A Games on Demand header lies in the folder of its content type, inside its title ID's folder.
constexpr const char* content_type_folder = "00007000";

// `name` as Windows creates it: without the characters a Windows name cannot hold, the spaces it
// starts with and the dots and spaces it ends in.
template <class Char>
std::basic_string<Char> usable_name(std::basic_string<Char> name) {
  std::erase_if(name, [](Char c) { return is_forbidden_in_windows_name(c); });
  name.erase(0, std::min(name.size(), name.find_first_not_of(Char(' '))));
  name.resize(without_trailing_dots_and_spaces(std::basic_string_view<Char>(name)).size());
  return name;
}

// `text` without the halves of surrogate pairs that stand alone, which no file name on Linux and
// no conversion of the standard file-system layer takes.
std::u16string whole_characters(const std::u16string& text) {
  std::u16string whole;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      whole.push_back(unit);
      whole.push_back(text[++i]);
    } else if (!high && !low) {
      whole.push_back(unit);
    }
  }
  return whole;
}

}  // namespace

std::filesystem::path default_import_folder(const std::filesystem::path& disc,
                                            const std::optional<std::u16string>& title) {
  using native = std::filesystem::path::string_type;
  std::filesystem::path beside = disc.parent_path();
  native name = usable_name(disc.stem().native());
  if (title) {
    if (beside.filename() == std::filesystem::path(content_type_folder)) {
      beside = beside.parent_path().parent_path();
    }
    name = std::filesystem::path(usable_name(whole_characters(*title))).native();
    if (name.empty()) {
      name = usable_name(disc.filename().native());
    }
  }
  // The game's own name stands for a name that nothing is left of, and goes before one that the
  // folder cannot take, where it also ends the stem that Windows reads a device name from.
  const native game = std::filesystem::path("Zorit").native();
  if (name.empty()) {
    name = game;
  } else if (is_reserved_device_name(std::basic_string_view<native::value_type>(name)) ||
             (beside == disc.parent_path() &&
              equal_ignoring_ascii_case<native::value_type>(name, disc.filename().native()))) {
    name = game + native::value_type(' ') + name;
  }
  return beside / name;
}

}  // namespace zorit::cli
