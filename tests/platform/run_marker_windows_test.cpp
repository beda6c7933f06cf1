// Whose a stale marker is, as real Windows tells it: wine gives a file the owner of its Unix uid
// and never the default owner an elevated administrator's token gives what it makes, says that
// every volume keeps owners and reads every owner, so the fault seam answers for the owner where
// wine cannot show the case; the real call runs too, on a marker of this process's and, under
// wine, on one the host gave to another user.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/folder_tree.h"
#include "platform/owners_windows.h"
#include "platform/run_marker.h"
#include "support/host/races.h"
#include "support/host/temp_dir.h"
#include "support/seams/scripted_seam.h"

namespace zorit::platform {
namespace {

constexpr std::string_view content = "zorit_import unfinished import of \"out\"\n";

// A seam that shows every file owned by `owner` (nothing: as the system shows it), and plays
// `script` as scripted_seam does.
class owner_seam : public test::scripted_seam {
 public:
  owner_seam(std::optional<std::string> owner, std::vector<held_call> script)
      : scripted_seam(std::move(script)), owner_(std::move(owner)) {}
  std::optional<std::string> file_owner(const std::filesystem::path&) override { return owner_; }

 private:
  std::optional<std::string> owner_;
};

// Leaves in a new folder of `temp` a marker that nobody holds, as a run that died leaves it, and
// returns the folder held.
folder_handle folder_with_stale_marker(const test::temp_dir& temp) {
  std::error_code error;
  const folder_handle parent = open_folder_path(temp.path(), false, error);
  EXPECT_FALSE(error) << error.message();
  folder_handle folder = create_folder(parent, "unfinished", error);
  EXPECT_FALSE(error) << error.message();
  run_marker::create(folder, "marker", content, error);
  EXPECT_FALSE(error) << error.message();
  return folder;
}

TEST(run_marker_windows, a_stale_marker_is_the_callers_when_its_user_or_default_owner_owns_it) {
  const caller_owners caller = owners_of_caller();
  ASSERT_FALSE(caller.user.empty());
  ASSERT_FALSE(caller.default_owner.empty());
  const struct {
    const char* name;
    std::optional<std::string> owner;
    std::optional<DWORD> read_failure;
    run_marker::claim expected;
  } cases[] = {
      {"owned by the user", caller.user, std::nullopt, run_marker::claim::stale},
      {"owned by the token's default owner (an elevated administrator's Administrators)",
       caller.default_owner, std::nullopt, run_marker::claim::stale},
      {"owned by someone else", "S-1-5-21-1-2-3-4242", std::nullopt, run_marker::claim::foreign},
      {"owned by nobody the volume keeps (FAT, a share)", "", std::nullopt,
       run_marker::claim::stale},
      {"an owner that cannot be read", std::nullopt, ERROR_ACCESS_DENIED,
       run_marker::claim::foreign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::temp_dir temp;
    const folder_handle folder = folder_with_stale_marker(temp);
    std::vector<test::scripted_seam::held_call> script;
    if (c.read_failure) {
      script.push_back({seam_call::read_owner, system_error_code(static_cast<int>(*c.read_failure)),
                        std::nullopt});
    }
    const owner_seam seam(c.owner, script);
    run_marker taken;
    std::error_code error;
    EXPECT_EQ(run_marker::examine(folder, "marker", content, taken, error), c.expected);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(static_cast<bool>(taken), c.expected == run_marker::claim::stale);
    ASSERT_FALSE(seam.asked.empty());
    EXPECT_EQ(seam.asked.back().first, seam_call::read_owner);
    EXPECT_EQ(seam.asked.back().second.filename(), "marker");
  }
}

// The system's own answer: a marker this process made is its own; one the host gave to another
// user (under wine, where the tests run as root) is not.
TEST(run_marker_windows, the_system_tells_a_marker_of_the_callers_from_another_users) {
  for (const bool given_away : {false, true}) {
    SCOPED_TRACE(given_away ? "given to another user" : "made by this process");
    const test::temp_dir temp;
    const folder_handle folder = folder_with_stale_marker(temp);
    if (given_away && !test::give_to_another_user(temp / "unfinished/marker")) {
      GTEST_SKIP() << "no other user to give a file to here";
    }
    run_marker taken;
    std::error_code error;
    EXPECT_EQ(run_marker::examine(folder, "marker", content, taken, error),
              given_away ? run_marker::claim::foreign : run_marker::claim::stale);
    EXPECT_FALSE(error) << error.message();
  }
}

}  // namespace
}  // namespace zorit::platform
