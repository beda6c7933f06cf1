#include "support/host/races.h"

#include <utility>

#include "platform/folder_tree.h"
#include "support/host/files.h"
#include "support/host/links.h"
#include "support/host/tree_snapshot.h"

namespace zorit::test {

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

folder_made_hook::folder_made_hook(std::function<void(const std::filesystem::path& name)> hook)
    : hook_(std::move(hook)), in_place_(*this) {}

std::error_code folder_made_hook::answer(platform::seam_call call,
                                         const std::filesystem::path& path) {
  if (call == platform::seam_call::folder_made) {
    hook_(path);
  }
  return {};
}

}  // namespace zorit::test
