// Test support: what another process, another user or the person at the keyboard does while the
// code under test runs, at the step the test chooses (through the fault seam): a folder
// swapped for a stand-in, entries exchanged, an entry given away, an interrupt.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fault_seam.h"

namespace zorit::test {

// What another process that may write the parent can put in place of a folder just made, once
// it has moved that folder away: `make` builds it at the given path and returns false when it
// cannot be done here. `link` tells the one that is a link (to `elsewhere`).
struct stand_in {
  const char* name;
  std::function<bool(const std::filesystem::path& at)> make;
  bool link = false;
};
std::vector<stand_in> stand_ins(const std::filesystem::path& elsewhere);

// What another process saw when it tried to put a stand-in where a folder was just made.
struct swap_outcome {
  bool held = false;     // the system kept the folder where it was (it is held open)
  bool possible = true;  // the stand-in could be made here
  std::map<std::string, std::string> before;  // the stand-in's content once made (a snapshot)
};

// Moves the folder `at` to `moved` and, unless the system refuses the move, makes `c` at `at`.
swap_outcome swap_for_stand_in(const std::filesystem::path& at, const std::filesystem::path& moved,
                               const stand_in& c);

// Gives `path` to another user, as if someone else had made it. False where that is not
// possible (not root, or no POSIX owners).
bool give_to_another_user(const std::filesystem::path& path);

// Exchanges the entries at `a` and `b` in one step, as another process could (Linux's
// renameat2 with RENAME_EXCHANGE). False where the system cannot.
bool exchange_entries(const std::filesystem::path& a, const std::filesystem::path& b);

// Sends this process an interrupt (as Ctrl+C would) and returns once its handler has run.
// False when the system cannot do that synchronously. Under wine the host sends SIGINT to this
// process, which wine turns into a console control event even without a console.
bool interrupt_self();

// A fault seam that runs `hook` right after the folder tree made a folder
// (platform::seam_call::folder_made), with the name it was made under, while it exists.
class folder_made_hook : public platform::fault_seam {
 public:
  explicit folder_made_hook(std::function<void(const std::filesystem::path& name)> hook);
  std::error_code answer(platform::seam_call call, const std::filesystem::path& path) override;

 private:
  std::function<void(const std::filesystem::path& name)> hook_;
  platform::seam_in_place in_place_;
};

}  // namespace zorit::test
