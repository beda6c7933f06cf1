// What each reparse point is to the tool, by its attributes and tag: a link, a cloud-synced
// folder, or a plain entry; and placeholders seen as Windows shows them to a program that asks.
#include "platform/reparse_point_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/folder_tree.h"
#include "platform/system_path_windows.h"
#include "support/host/probe.h"
#include "support/host/temp_dir.h"
#include "support/seams/reported_tags.h"

namespace zorit::platform {
namespace {

TEST(reparse_point_windows, each_tag_is_a_link_a_cloud_folder_or_plain) {
  constexpr std::uint32_t folder = FILE_ATTRIBUTE_DIRECTORY;
  constexpr std::uint32_t reparse = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const struct {
    std::uint32_t attributes;
    std::uint32_t tag;
    reparse_class expected;
  } cases[] = {
      // No reparse point: a tag left in the data means nothing.
      {folder, 0, reparse_class::plain},
      {folder, 0xA000000C, reparse_class::plain},
      {FILE_ATTRIBUTE_ARCHIVE, 0x9000001A, reparse_class::plain},
      // Name surrogates: symbolic link, junction or mount point, and any other.
      {reparse, 0xA000000C, reparse_class::link},
      {reparse, 0xA0000003, reparse_class::link},
      {reparse, 0xA0000019, reparse_class::link},  // IO_REPARSE_TAG_GLOBAL_REPARSE
      {reparse, 0xA000001D, reparse_class::link},  // IO_REPARSE_TAG_LX_SYMLINK
      {reparse, 0x20000000, reparse_class::link},
      {FILE_ATTRIBUTE_REPARSE_POINT, 0xA000000C, reparse_class::link},  // a file link
      // A reparse point whose tag is unknown fails closed.
      {reparse, 0, reparse_class::link},
      // The cloud-files tags: IO_REPARSE_TAG_CLOUD and _CLOUD_1 to _CLOUD_F.
      {reparse, 0x9000001A, reparse_class::cloud},
      {reparse, 0x9000101A, reparse_class::cloud},
      {reparse, 0x9000701A, reparse_class::cloud},
      {reparse, 0x9000F01A, reparse_class::cloud},
      {FILE_ATTRIBUTE_REPARSE_POINT, 0x9000601A, reparse_class::cloud},  // a placeholder file
      {reparse, 0x9000001B, reparse_class::plain},  // one bit from the cloud tag: not it
      {reparse, 0x9001001A, reparse_class::plain},
      // Other synced or tiered storage: what it holds may be uploaded or made online-only.
      {reparse, 0x80000021, reparse_class::cloud},                       // IO_REPARSE_TAG_ONEDRIVE
      {reparse, 0x80000015, reparse_class::cloud},                       // _FILE_PLACEHOLDER
      {FILE_ATTRIBUTE_REPARSE_POINT, 0x8000001E, reparse_class::cloud},  // _STORAGE_SYNC, a file
      {reparse, 0x8000001E, reparse_class::cloud},
      {reparse, 0x90000027, reparse_class::cloud},  // _STORAGE_SYNC_FOLDER
      {folder, 0x90000027, reparse_class::plain},   // no reparse point
      // Everything else is no link: deduplication, compression, projection, layers, HSM.
      {reparse, 0x80000013, reparse_class::plain},  // IO_REPARSE_TAG_DEDUP
      {reparse, 0x80000017, reparse_class::plain},  // IO_REPARSE_TAG_WOF
      {reparse, 0x9000001C, reparse_class::plain},  // IO_REPARSE_TAG_PROJFS
      {reparse, 0x90001018, reparse_class::plain},  // IO_REPARSE_TAG_WCI_1
      {reparse, 0xC0000004, reparse_class::plain},  // IO_REPARSE_TAG_HSM
      {reparse, 0x80000023, reparse_class::plain},  // IO_REPARSE_TAG_AF_UNIX
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.attributes << " " << c.tag);
    EXPECT_EQ(classify_reparse_point(c.attributes, c.tag), c.expected);
  }
}

// A volume's root is found by no directory search; it is examined all the same (wine shows the
// Unix root, drive Z:, as a reparse point, and its class then comes through a handle).
TEST(reparse_point_windows, a_volume_root_is_examined) {
  const test::temp_dir temp;
  std::vector<std::filesystem::path> roots = {temp.path().root_path()};
  if (test::under_wine()) {
    roots.push_back("Z:\\");
  }
  for (const auto& root : roots) {
    SCOPED_TRACE(root.string());
    std::error_code error;
    reparse_class_at(system_path(root), error);
    EXPECT_FALSE(error) << error.message();
  }
}

// The folder walk that creates the destination judges each folder it passes by the same rule.
// Real tags cannot be made under wine: the seam reports them, a placeholder's only to a thread
// that asks to see placeholders, as Windows does; the walk asks while it examines each folder,
// and gives the thread's mode back.
TEST(reparse_point_windows, the_folder_walk_passes_only_plain_folders) {
  const struct {
    std::uint32_t tag;
    std::error_code expected;
  } cases[] = {
      {0x9000701A, errc::cloud_folder_in_path},
      {0x9000001A, errc::cloud_folder_in_path},
      {0x80000021, errc::cloud_folder_in_path},
      {0x90000027, errc::cloud_folder_in_path},
      {0xA000000C, errc::link_in_path},
      {0xA0000003, errc::link_in_path},
      {0x80000017, {}},
      {0x80000013, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const test::temp_dir temp;
    std::filesystem::create_directory(temp / "tagged");
    test::reported_tags seam(L"\\tagged", c.tag);
    std::error_code error;
    const folder_handle inner = open_folder_path(temp / "tagged/inner", true, error);
    EXPECT_EQ(error, c.expected) << error.message();
    EXPECT_EQ(static_cast<bool>(inner), !c.expected);
    EXPECT_EQ(std::filesystem::exists(temp / "tagged/inner"), !c.expected);
    EXPECT_EQ(seam.asked_unexposed(), 0);
    EXPECT_EQ(seam.exposed_on_this_thread(), 0);
  }
}

// Each examination of one entry, by its path and by a handle, sees placeholders; the thread's
// mode is given back after it, whatever it found.
TEST(reparse_point_windows, placeholders_are_exposed_only_while_an_entry_is_examined) {
  const test::temp_dir temp;
  std::filesystem::create_directory(temp / "synced");
  test::reported_tags seam(L"\\synced", 0x9000701A);
  const std::wstring path = system_path(temp / "synced");
  std::error_code error;
  EXPECT_EQ(reparse_class_at(path, error), reparse_class::cloud);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(seam.exposed_on_this_thread(), 0);
  const HANDLE handle = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(reparse_class_of(reinterpret_cast<std::intptr_t>(handle), path, error),
            reparse_class::cloud);
  EXPECT_FALSE(error) << error.message();
  CloseHandle(handle);
  EXPECT_EQ(seam.exposed_on_this_thread(), 0);
  EXPECT_EQ(seam.asked_unexposed(), 0);
}

}  // namespace
}  // namespace zorit::platform
