// What real Windows answers and wine does not, through the fault seam: a folder's rename and its
// opening for the rename refused while another program holds a file inside or the folder itself,
// and a folder's flush refused by a volume that cannot flush folders. And the mark that keeps the
// search indexer out.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/folder_tree.h"
#include "platform/hold_patience.h"
#include "support/host/files.h"
#include "support/host/temp_dir.h"
#include "support/seams/scripted_seam.h"

namespace zorit::platform {
namespace {

using std::chrono::milliseconds;

std::error_code windows_error(DWORD code) {
  return system_error_code(static_cast<int>(code));
}

TEST(folder_tree_windows, a_held_folder_is_renamed_once_let_go_and_given_up_after_the_limit) {
  const std::error_code held = errc::held_by_another_program;
  const struct {
    const char* name;
    seam_call call;
    DWORD code;
    std::optional<milliseconds> hold;  // nothing: for ever
    std::error_code expected;
    bool waits;
  } cases[] = {
      {"a file inside held for 0.5 s",
       seam_call::rename,
       ERROR_ACCESS_DENIED,
       milliseconds(500),
       {},
       true},
      {"a file inside held for 5 s",
       seam_call::rename,
       ERROR_ACCESS_DENIED,
       milliseconds(5000),
       {},
       true},
      {"a file inside held for 70 s", seam_call::rename, ERROR_ACCESS_DENIED, milliseconds(70000),
       held, true},
      {"a file held without sharing for 0.5 s",
       seam_call::rename,
       ERROR_SHARING_VIOLATION,
       milliseconds(500),
       {},
       true},
      {"a file held without sharing for 5 s",
       seam_call::rename,
       ERROR_SHARING_VIOLATION,
       milliseconds(5000),
       {},
       true},
      {"a file held without sharing for 70 s", seam_call::rename, ERROR_SHARING_VIOLATION,
       milliseconds(70000), held, true},
      {"the folder held for 5 s",
       seam_call::open_for_rename,
       ERROR_SHARING_VIOLATION,
       milliseconds(5000),
       {},
       true},
      {"the folder held for 70 s", seam_call::open_for_rename, ERROR_ACCESS_DENIED,
       milliseconds(70000), held, true},
      // No sign of a holder: reported at once.
      {"a write-protected volume", seam_call::rename, ERROR_WRITE_PROTECT, std::nullopt,
       windows_error(ERROR_WRITE_PROTECT), false},
      {"the folder gone", seam_call::open_for_rename, ERROR_FILE_NOT_FOUND, std::nullopt,
       errc::not_that_folder, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::temp_dir temp;
    std::error_code error;
    const folder_handle parent = open_folder_path(temp.path(), false, error);
    ASSERT_FALSE(error) << error.message();
    folder_handle folder = create_folder(parent, "unfinished", error);
    ASSERT_FALSE(error) << error.message();
    test::write_file(temp / "unfinished/file.bin", "file");

    test::scripted_seam script({{c.call, windows_error(c.code), c.hold}});
    int waiting_calls = 0;
    const auto waiting = [&] { ++waiting_calls; };
    ready_for_rename(parent, "unfinished", folder, error, waiting);
    if (!error) {
      rename_no_replace(parent, "unfinished", folder, "done", error, waiting);
    }
    EXPECT_EQ(error, c.expected) << error.message();
    EXPECT_EQ(waiting_calls, c.waits ? 1 : 0);
    if (c.expected) {
      EXPECT_TRUE(std::filesystem::is_regular_file(temp / "unfinished/file.bin"));
      EXPECT_FALSE(std::filesystem::exists(temp / "done"));
      if (c.expected == held) {
        EXPECT_EQ(script.elapsed(), hold_patience_limit);
      }
      continue;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(temp / "done/file.bin"));
    EXPECT_FALSE(std::filesystem::exists(temp / "unfinished"));
    EXPECT_EQ(folder.system_path().filename(), "done");
    EXPECT_GE(script.elapsed(), *c.hold);
  }
}

// Ctrl+C while the rename waits for a holder cancels the wait: the folder keeps its name.
TEST(folder_tree_windows, an_interrupt_ends_the_wait_for_a_held_folder) {
  for (const seam_call call : {seam_call::open_for_rename, seam_call::rename}) {
    SCOPED_TRACE(static_cast<int>(call));
    const test::temp_dir temp;
    std::error_code error;
    const folder_handle parent = open_folder_path(temp.path(), false, error);
    ASSERT_FALSE(error) << error.message();
    folder_handle folder = create_folder(parent, "unfinished", error);
    ASSERT_FALSE(error) << error.message();
    test::scripted_seam script({{call, windows_error(ERROR_ACCESS_DENIED), std::nullopt}});
    const interrupt_guard guard;
    // The player presses Ctrl+C as the wait begins.
    const auto waiting = [] { mark_interrupt_request(); };
    ready_for_rename(parent, "unfinished", folder, error, waiting);
    if (!error) {
      rename_no_replace(parent, "unfinished", folder, "done", error, waiting);
    }
    EXPECT_EQ(error, std::errc::operation_canceled) << error.message();
    EXPECT_LT(script.elapsed(), hold_patience_limit);
    EXPECT_TRUE(std::filesystem::is_directory(temp / "unfinished"));
    EXPECT_FALSE(std::filesystem::exists(temp / "done"));
  }
}

TEST(folder_tree_windows, a_folder_flush_refused_by_the_volume_is_no_error) {
  const struct {
    const char* name;
    std::optional<DWORD> answer;  // nothing: the system answers
    bool fails;
  } cases[] = {
      {"flushed by the system", std::nullopt, false},
      {"a share that cannot flush a folder", ERROR_INVALID_FUNCTION, false},
      {"a volume without folder flushes", ERROR_NOT_SUPPORTED, false},
      {"a device failure", ERROR_IO_DEVICE, true},
      {"a write fault", ERROR_WRITE_FAULT, true},
      {"access denied", ERROR_ACCESS_DENIED, true},
  };
  const test::temp_dir temp;
  std::error_code error;
  const folder_handle parent = open_folder_path(temp.path(), false, error);
  ASSERT_FALSE(error) << error.message();
  const folder_handle folder = create_folder(parent, "flushed", error);
  ASSERT_FALSE(error) << error.message();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<test::scripted_seam::held_call> script;
    if (c.answer) {
      script.push_back({seam_call::flush_folder, windows_error(*c.answer), std::nullopt});
    }
    test::scripted_seam seam_script(script);
    flush_folder(folder, error);
    EXPECT_EQ(error, c.fails ? windows_error(*c.answer) : std::error_code()) << error.message();
    ASSERT_EQ(seam_script.asked.size(), 1u);
    EXPECT_EQ(seam_script.asked[0].first, seam_call::flush_folder);
    EXPECT_EQ(seam_script.asked[0].second, folder.system_path());
  }
}

// Whether the volume keeps the mark at all: wine keeps no attribute but read-only, hidden and
// system.
bool keeps_the_index_mark(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder);
  ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  const bool kept =
      (::GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED) != 0;
  std::filesystem::remove(folder);
  return kept;
}

TEST(folder_tree_windows, a_folder_kept_out_of_the_index_says_so) {
  const test::temp_dir temp;
  if (!keeps_the_index_mark(temp / "probe")) {
    GTEST_SKIP() << "this system keeps no FILE_ATTRIBUTE_NOT_CONTENT_INDEXED";
  }
  std::error_code error;
  const folder_handle parent = open_folder_path(temp.path(), false, error);
  ASSERT_FALSE(error) << error.message();
  const folder_handle folder = create_folder(parent, "unfinished", error);
  ASSERT_FALSE(error) << error.message();
  const auto attributes = [&] { return ::GetFileAttributesW((temp / "unfinished").c_str()); };
  EXPECT_EQ(attributes() & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, 0u);
  keep_out_of_index(folder);
  EXPECT_NE(attributes() & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, 0u);
  EXPECT_NE(attributes() & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

}  // namespace
}  // namespace zorit::platform
