#include "support/host/tree_snapshot.h"

#include <fstream>
#include <iterator>

#include "platform/folder_tree.h"
#include "support/host/system.h"

namespace zorit::test {
namespace {

// Walks by hand rather than with recursive_directory_iterator: on Windows std::filesystem takes
// a link to a folder for the folder and would walk into it.
void record(const std::filesystem::path& root, const std::filesystem::path& folder,
            std::map<std::string, std::string>& entries) {
  std::error_code error;
  std::filesystem::directory_iterator entries_of(folder, error);
  if (error && folder == folder.root_path()) {
    // A drive's root lists no "." and "..", so Windows finds nothing at all in an empty one.
    return;
  }
  if (error) {
    throw std::filesystem::filesystem_error("snapshot", folder, error);
  }
  for (const auto& entry : entries_of) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    if (shows_as_link(entry.path())) {
      entries[name] = "link:" + link_target(entry.path());
    } else if (entry.is_directory()) {
      entries[name] = "dir";
      record(root, entry.path(), entries);
    } else if (entry.is_regular_file()) {
      entries[name] = "file:" + read_file(entry.path());
    } else {
      entries[name] = "other";
    }
  }
}

}  // namespace

std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(root, error))) {
    return entries;
  }
  record(root, root, entries);
  return entries;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  if (!make_symbolic_link(target, link)) {
    return false;
  }
  if (shows_as_link(link)) {
    return true;
  }
  // A link the system does not show as one (wine: to a file, or to nothing) would stand for
  // something else in the test; it goes again.
  remove_tree(link);
  return false;
}

std::vector<stand_in> stand_ins(const std::filesystem::path& elsewhere) {
  return {
      {"a folder holding files",
       [](const std::filesystem::path& at) {
         std::filesystem::create_directories(at / "inner");
         write_file(at / "theirs.txt", "theirs");
         write_file(at / "inner/deep.bin", "deep");
         // Marked as a folder just made is, so that only its content tells it apart.
         std::filesystem::permissions(at, std::filesystem::perms::sticky_bit,
                                      std::filesystem::perm_options::add);
         return true;
       }},
      {"someone else's empty folder, marked as a new one",
       [](const std::filesystem::path& at) {
         std::filesystem::create_directory(at);
         std::filesystem::permissions(at, std::filesystem::perms::sticky_bit,
                                      std::filesystem::perm_options::add);
         return give_to_another_user(at);
       }},
      {"an empty folder of the caller's own",
       [](const std::filesystem::path& at) { return std::filesystem::create_directory(at); }},
      {"a link to a folder",
       [elsewhere](const std::filesystem::path& at) { return make_folder_link(elsewhere, at); },
       true},
  };
}

swap_outcome swap_for_stand_in(const std::filesystem::path& at, const std::filesystem::path& moved,
                               const stand_in& c) {
  swap_outcome outcome;
  std::error_code refused;
  std::filesystem::rename(at, moved, refused);
  if (refused) {
    outcome.held = true;
    return outcome;
  }
  outcome.possible = c.make(at);
  outcome.before = snapshot(at);
  return outcome;
}

folder_made_hook::folder_made_hook(std::function<void(const std::filesystem::path& name)> hook) {
  platform::set_folder_made_hook(std::move(hook));
}

folder_made_hook::~folder_made_hook() {
  platform::set_folder_made_hook({});
}

}  // namespace zorit::test
