/*
 * Matches the paths of a walked disc against each built-in list and gathers the digests its files
 * must carry. The disc's paths are first brought into the lists' '/' form, then merged with each
 * list in path order to count the paths found on one side only. A list with no such path yields
 * one candidate set of digests; if none does, the nearest list supplies the path named in the
 * exception. The merge relies on the files arriving in path order, since only the list side is
 * sorted here.
 */
#include "verify/disc_file_lists.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "platform/errors.h"
#include "verify/messages.h"

namespace zorit {
namespace {

// The view points into the compared strings, so those must outlive it.
struct difference {
  std::size_t count = 0;
  std::optional<std::string_view> first;  // in path order
};

// Compares the disc's paths (in path order) with one list, whose paths are in byte order.
difference compare(const std::vector<std::string>& disc, std::span<const listed_file> list) {
  std::vector<std::string_view> listed;
  listed.reserve(list.size());
  for (const listed_file& file : list) {
    listed.push_back(file.path);
  }
  // The two orders differ: '-' precedes '/' in bytes, so "a-b" comes before "a/b" in a list but
  // after it here.
  std::sort(listed.begin(), listed.end(), listed_path_less);
  difference found;
  const auto note = [&](std::string_view path) {
    ++found.count;
    if (!found.first) {
      found.first = path;
    }
  };
  std::size_t d = 0;
  std::size_t l = 0;
  // Disc {a, b} against list {a, c} skips the shared a, then notes b and c: count 2, first b.
  while (d < disc.size() || l < listed.size()) {
    if (l == listed.size() || (d < disc.size() && listed_path_less(disc[d], listed[l]))) {
      note(disc[d++]);
    } else if (d == disc.size() || listed_path_less(listed[l], disc[d])) {
      note(listed[l++]);
    } else {
      ++d;
      ++l;
    }
  }
  return found;
}

}  // namespace

bool listed_path_less(std::string_view a, std::string_view b) {
  // A disc name holds neither '/' nor a character below the space.
  const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c); };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return rank(x) < rank(y); });
}

std::string listed_path(const std::filesystem::path& disc_path) {
  std::string text;
  for (const std::filesystem::path& component : disc_path) {
    if (!text.empty()) {
      text.push_back('/');
    }
    // Disc names are printable ASCII (the walk's name rules), so each unit is one character.
    for (const auto unit : component.native()) {
      text.push_back(static_cast<char>(unit));
    }
  }
  return text;
}

std::filesystem::path disc_path_of(std::string_view listed) {
  std::filesystem::path path;
  std::size_t start = 0;
  // For "a/b" the start goes 0, 2, 4; the last component ends at the text's size because find
  // returns npos.
  while (start <= listed.size()) {
    const std::size_t end = std::min(listed.find('/', start), listed.size());
    path /= std::filesystem::path(std::string(listed.substr(start, end - start)));
    start = end + 1;
  }
  return path;
}

candidate_digests listed_digests(const std::vector<disc_file>& files, disc_file_lists lists) {
  if (lists.empty()) {
    return {};
  }
  std::vector<std::string> disc;
  disc.reserve(files.size());
  for (const disc_file& file : files) {
    disc.push_back(listed_path(file.path));
  }
  candidate_digests candidates;
  std::optional<difference> least;
  for (const disc_file_list& list : lists) {
    const difference found = compare(disc, list.files);
    if (found.count == 0) {
      std::vector<std::string_view> digests;
      digests.reserve(files.size());
      for (const std::string& path : disc) {
        // Found, as the paths are the same; lists are sorted in byte order.
        const auto entry = std::lower_bound(
            list.files.begin(), list.files.end(), path,
            [](const listed_file& file, const std::string& key) { return file.path < key; });
        // Appended in the order of `files`, so digest i belongs to file i.
        digests.push_back(entry->digest);
      }
      candidates.push_back(std::move(digests));
    } else if (!least || found.count < least->count) {
      least = found;
    }
  }
  if (candidates.empty()) {
    // With at least one list and no candidate, some list differed, so both optionals hold a value.
    throw std::runtime_error(std::string(verify_messages::disc_files_differ) + ": \"" +
                             platform::narrow_path(disc_path_of(*least->first)) + "\"");
  }
  return candidates;
}

}  // namespace zorit
