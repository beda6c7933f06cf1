// The platform's file-system queries on real folders: the kinds a status query reports, the
// not-found class, sizes, link detection and free space, and the errors each reports, as the
// caller then raises them.
#include "platform/path_queries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/file_system_error.h"
#include "disc/disc_image.h"
#include "disc/messages.h"
#include "platform/errors.h"
#include "support/host/files.h"
#include "support/host/links.h"
#include "support/host/probe.h"
#include "support/host/temp_dir.h"
#include "support/outcomes/outcome.h"

namespace zorit {
namespace {

using platform::component_state;
using platform::entry_kind;

constexpr const char* no_symlinks = "symbolic links cannot be made here";

// The message a caller raises for the outcome of a query: `operation`, the system's text and
// `path`, or "no failure".
std::string raised(const std::error_code& error, const std::string& operation,
                   const std::filesystem::path& path) {
  return test::outcome_of([&] { raise_if(error, operation, path); }, "no failure");
}

entry_kind status_of(const std::filesystem::path& path) {
  std::error_code error;
  const entry_kind kind = platform::status(path, error);
  EXPECT_FALSE(error) << error.message();
  return kind;
}

std::uint64_t size_of(const std::filesystem::path& path) {
  std::error_code error;
  const std::uint64_t size = platform::file_size(path, error);
  EXPECT_FALSE(error) << error.message();
  return size;
}

component_state component_of(const std::filesystem::path& path) {
  std::error_code error;
  const component_state state = platform::examine_component(path, error);
  EXPECT_FALSE(error) << error.message();
  return state;
}

class path_queries_test : public ::testing::Test {
 protected:
  test::temp_dir dir;

  path_queries_test() {
    write_file("file.bin", "abc");
    write_file("empty.bin", "");
    std::filesystem::create_directories(dir / "folder" / "inner");
  }

  void write_file(const std::string& name, const std::string& content) const {
    std::ofstream(dir / name, std::ios::binary) << content;
  }

  // The whole message where the system's text is known, else its operation and path.
  void expect_error(const std::string& message, const std::string& operation,
                    test::system_text text, const std::filesystem::path& path) const {
    const std::string tail = ": \"" + path.string() + "\"";
    if (const auto known = test::known_system_text(text)) {
      EXPECT_EQ(message, operation + ": " + *known + tail);
      return;
    }
    ASSERT_GT(message.size(), operation.size() + tail.size()) << message;
    EXPECT_EQ(message.substr(0, operation.size() + 2), operation + ": ");
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
  }
};

TEST_F(path_queries_test, status_reports_the_kind_and_the_not_found_class_as_absent) {
  struct example {
    std::filesystem::path path;
    entry_kind kind;
  };
  const std::vector<example> examples = {
      {dir / "file.bin", entry_kind::regular},
      {dir / "empty.bin", entry_kind::regular},
      {dir / "folder", entry_kind::directory},
      {dir / "folder" / "", entry_kind::directory},
      {dir.path(), entry_kind::directory},
      {dir.path().root_path(), entry_kind::directory},
      {dir / "missing", entry_kind::absent},
      {dir / "missing" / "deeper", entry_kind::absent},
      {dir / "file.bin" / "under-a-file", entry_kind::absent},
      {dir / "bad<name>", entry_kind::absent},
      {"", entry_kind::absent},
  };
  for (const auto& [path, kind] : examples) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(status_of(path), kind);
  }
}

TEST_F(path_queries_test, status_follows_links) {
  if (!test::make_symbolic_link(dir / "folder", dir / "to-folder")) {
    GTEST_SKIP() << no_symlinks;
  }
  ASSERT_TRUE(test::make_symbolic_link(dir / "file.bin", dir / "to-file"));
  ASSERT_TRUE(test::make_symbolic_link(dir / "missing", dir / "dangling"));
  EXPECT_EQ(status_of(dir / "to-folder"), entry_kind::directory);
  EXPECT_EQ(status_of(dir / "to-file"), entry_kind::regular);
  EXPECT_EQ(status_of(dir / "dangling"), entry_kind::absent);
  EXPECT_EQ(size_of(dir / "to-file"), 3U);
}

TEST_F(path_queries_test, a_status_failure_outside_the_not_found_class_is_reported) {
  const auto path = dir / "loop";
  if (!test::make_symbolic_link(path, path)) {
    GTEST_SKIP() << no_symlinks;
  }
  std::error_code error;
  EXPECT_EQ(platform::status(path, error), entry_kind::absent);
  EXPECT_FALSE(platform::is_not_found(error, platform::not_found_scope::unreachable));
  expect_error(raised(error, "status", path), "status", test::system_text::link_loop, path);
  expect_error(raised(error, "exists", path), "exists", test::system_text::link_loop, path);
  // A later success clears the code.
  EXPECT_EQ(platform::status(dir / "file.bin", error), entry_kind::regular);
  EXPECT_FALSE(error);
}

TEST_F(path_queries_test, file_size_counts_bytes_and_gives_a_folder_size_zero) {
  EXPECT_EQ(size_of(dir / "file.bin"), 3U);
  EXPECT_EQ(size_of(dir / "empty.bin"), 0U);
  EXPECT_EQ(size_of(dir / "folder"), 0U);
  const auto missing = dir / "missing.iso";
  std::error_code error;
  platform::file_size(missing, error);
  EXPECT_TRUE(platform::is_not_found(error));
  expect_error(raised(error, "file_size", missing), "file_size", test::system_text::not_found,
               missing);
}

TEST_F(path_queries_test, a_folder_opened_as_an_image_has_no_partition) {
  EXPECT_EQ(test::outcome_of([&] { disc_image{dir / "folder"}; }, "no failure"),
            disc_messages::no_partition);
}

TEST_F(path_queries_test, examine_component_tells_missing_from_plain) {
  struct example {
    std::filesystem::path path;
    component_state state;
  };
  const std::vector<example> examples = {
      {dir / "missing", component_state::missing},
      {dir / "missing" / "deeper" / "still", component_state::missing},
      {dir / "file.bin", component_state::plain},
      {dir / "folder", component_state::plain},
      {dir / "folder" / "inner", component_state::plain},
      {dir.path().root_path(), component_state::plain},
  };
  for (const auto& [path, state] : examples) {
    SCOPED_TRACE(path.string());
    EXPECT_EQ(component_of(path), state);
  }
}

TEST_F(path_queries_test, examine_component_reports_a_link_without_following_it) {
  if (!test::make_folder_link(dir / "folder", dir / "to-folder")) {
    GTEST_SKIP() << no_symlinks;
  }
  EXPECT_EQ(component_of(dir / "to-folder"), component_state::link);
  EXPECT_EQ(component_of(dir / "to-folder" / "inner"), component_state::plain);
  // A link that leads nowhere is a link too. Wine shows it as nothing at all, so there it is
  // not made.
  if (test::make_folder_link(dir / "missing", dir / "dangling")) {
    EXPECT_EQ(component_of(dir / "dangling"), component_state::link);
  }
}

TEST_F(path_queries_test, examine_component_reports_a_component_that_cannot_be_examined) {
  // A name longer than any file system allows is neither missing nor examinable. Wine reports
  // such a name as missing, but cannot read the attributes of a link that leads back to itself
  // (which Windows and POSIX see as a link): there that stands in.
  auto path = dir / std::string(300, 'n');
  auto text = test::system_text::name_too_long;
  if (test::under_wine()) {
    path = dir / "loop";
    text = test::system_text::link_loop;
    ASSERT_TRUE(test::make_symbolic_link(path, path));
  }
  std::error_code error;
  platform::examine_component(path, error);
  const std::string message = raised(error, "Cannot inspect import destination", path);
  ASSERT_NE(message, "no failure");
  expect_error(message, "Cannot inspect import destination", text, path);
}

// The one-call proof never vouches for a path it has not walked through folders alone; where the
// system has such a call (Linux), a plain folder is proven, else each component is examined.
TEST_F(path_queries_test, reached_without_links_proves_folders_alone) {
  const bool links = test::make_folder_link(dir / "folder", dir / "to-folder");
  struct example {
    std::filesystem::path path;
    bool proven;
  };
  const std::vector<example> examples = {
      {dir / "folder" / "inner", test::on_linux()},
      {dir.path().root_path(), test::on_linux()},
      {dir / "missing", false},
      {dir / "file.bin", false},
      {dir / "file.bin" / "below", false},
      {dir / "to-folder", false},
      {dir / "to-folder" / "inner", false},
  };
  for (const auto& [path, proven] : examples) {
    SCOPED_TRACE(path.string());
    if (!links && path.string().find("to-folder") != std::string::npos) {
      continue;
    }
    EXPECT_EQ(platform::reached_without_links(path), proven);
  }
}

TEST_F(path_queries_test, available_space_is_the_callers_share_of_the_volume) {
  std::error_code error;
  EXPECT_GT(platform::available_space(dir.path(), error), 0U);
  EXPECT_FALSE(error) << error.message();
  const auto missing = dir / "missing" / "deeper";
  platform::available_space(missing, error);
  expect_error(raised(error, "space", missing), "space", test::system_text::not_found, missing);
}

TEST_F(path_queries_test, find_name_finds_a_name_in_any_letter_case) {
  write_file("DEFAULT.XEX", "x");
  std::filesystem::create_directories(dir / "Data");
  EXPECT_EQ(status_of(platform::find_name(dir.path(), "default.xex")), entry_kind::regular);
  EXPECT_EQ(status_of(platform::find_name(dir.path(), "data")), entry_kind::directory);
  EXPECT_EQ(platform::find_name(dir.path(), "file.bin"), dir / "file.bin");
  EXPECT_EQ(platform::find_name(dir.path(), "absent.bin"), dir / "absent.bin");
  EXPECT_EQ(platform::find_name(dir / "missing", "default.xex"), dir / "missing" / "default.xex");
}

}  // namespace
}  // namespace zorit
