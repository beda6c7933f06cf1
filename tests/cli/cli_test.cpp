// The built tool run as a process: exit code, standard output and standard error compared
// byte for byte. Each test works in a fresh folder and hands the tool relative paths, so the
// expected messages hold the paths exactly as typed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "disc/messages.h"
#include "import/messages.h"
#include "support/disc/demo_disc.h"
#include "support/disc/image_builder.h"
#include "support/host/files.h"
#include "support/host/links.h"
#include "support/host/probe.h"
#include "support/host/process.h"
#include "support/host/temp_dir.h"
#include "support/host/tree_snapshot.h"
#include "support/outcomes/file_system_message.h"
#include "verify/disc_file_lists.h"
#include "verify/expected_executable.h"
#include "verify/messages.h"

namespace zorit {
namespace {

using test::bytes;
using test::process_result;

using verify_messages::executable_required;
constexpr const char* wrong_executable = verify_messages::unsupported_executable;
constexpr const char* demo_not_accepted =
    "this build accepts another default.xex than the demo disc's (ZORIT_EXECUTABLE_SHA256 and "
    "ZORIT_EXECUTABLE_SIZE were set)";

// What the tool prints a message as: one line.
std::string line(const std::string& message) {
  return message + '\n';
}

// A failure: exit code 1, nothing on standard output, the message's line on standard error.
process_result failure(const std::string& message) {
  return {1, "", line(message)};
}

// A verified game folder, or a verified image with its count of files.
const process_result verified{0, line(cli_messages::executable_verified), ""};
process_result verified_image(std::size_t files) {
  return {0, line(cli_messages::file_count + std::to_string(files)) + verified.out, ""};
}

std::string quoted(const std::vector<std::filesystem::path>& arguments) {
  std::string text;
  for (const auto& argument : arguments) {
    text += (text.empty() ? "\"" : " \"") + argument.string() + "\"";
  }
  return text;
}

// A file-system error as the tool prints it: the operation, the system's text, the path.
// The system's text is compared where the platform's is fixed and known.
void expect_file_system_error(const process_result& result, const std::string& operation,
                              test::system_text text, const std::string& path) {
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  ASSERT_TRUE(result.err.ends_with('\n')) << result.err;
  test::expect_file_system_message(result.err.substr(0, result.err.size() - 1), operation,
                                   test::known_system_text(text), path);
}

class cli_test : public ::testing::Test {
 protected:
  test::temp_dir dir;

  process_result run(const std::vector<std::filesystem::path>& arguments) const {
    return test::run_process(ZORIT_IMPORT_EXE, arguments, dir.path());
  }

  void write_file(const std::filesystem::path& relative, const bytes& content) const {
    const auto path = dir.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << path;
  }

  // A folder with every file of the demo disc, as its import makes it.
  void make_demo_game(const std::filesystem::path& relative) const {
    test::write_demo_game(dir.path() / relative);
  }

  // A default.xex of the accepted size whose content is wrong: a folder check that reaches it
  // fails on its digest, which no other route produces.
  void make_wrong_game(const std::filesystem::path& relative) const {
    write_file(relative / "default.xex", bytes(accepted_executable().size, 0));
    std::filesystem::create_directories(dir.path() / relative / "data");
  }
};

TEST_F(cli_test, any_other_command_line_prints_the_usage_line) {
  const std::vector<std::vector<std::filesystem::path>> command_lines = {
      {},
      {"inspect"},
      {"import"},
      {"inspect", "a.iso", "b.iso"},
      {"import", "a.iso"},
      {"inspect", "a", "b", "c"},
      {"import", "a.iso", "out", "extra"},
      {"import", "a.iso", "out", "extra", "more"},
      {"INSPECT", "a.iso"},
      {"Inspect", "a.iso"},
      {"IMPORT", "a.iso", "out"},
      {"Import", "a.iso", "out"},
      {"./inspect", "a.iso"},
      {"inspect/", "a.iso"},
      {"inspect\\", "a.iso"},
      {"inspect/.", "a.iso"},
      {"./import", "a.iso", "out"},
      {"import/", "a.iso", "out"},
      {"inspect ", "a.iso"},
      {"", "a.iso"},
      {"a.iso", "inspect"},
      {"list", "a.iso"},
      // Help and version only alone, spelled exactly.
      {"help"},
      {"-help"},
      {"--HELP"},
      {"-H"},
      {"/?"},
      {"version"},
      {"-v"},
      {"-V"},
      {"--Version"},
      {"--version="},
      {"--help", "inspect"},
      {"-h", "-h"},
      {"--version", "--help"},
      {"--help", "import", "a.iso"},
      {"import", "--help"},
      {"inspect", "a.iso", "--version"},
  };
  for (const auto& arguments : command_lines) {
    SCOPED_TRACE(quoted(arguments));
    EXPECT_EQ(run(arguments), (process_result{2, "", line(cli_messages::usage)}));
  }
}

TEST_F(cli_test, help_and_version_print_on_standard_output_and_succeed) {
  const process_result help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(run({"-h"}), help);
  // Both command forms, the exit codes and where to read more, within 79 columns.
  for (const char* part : {"  zorit_import inspect <disc.iso|game-folder|default.xex>\n",
                           "  zorit_import import <disc.iso> <new-output-folder>\n",
                           "Exit codes: 0 done", "README.md"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  ASSERT_FALSE(help.out.empty());
  EXPECT_EQ(help.out.substr(0, 7), "Usage:\n");
  EXPECT_EQ(help.out.back(), '\n');
  EXPECT_EQ(help.out.find('\r'), std::string::npos);
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
  }

  // The version names the build: the project's version, the executable it accepts, whether
  // that is only the demo's, and the platform.
  const executable_identity& accepted = accepted_executable();
  EXPECT_EQ(run({"--version"}),
            (process_result{
                0,
                std::string("zorit_import " ZORIT_PROJECT_VERSION "\n") +
                    "Accepted default.xex: " + std::to_string(accepted.size) + " bytes, SHA-256 " +
                    std::string(accepted.digest) + "\n" + "Accepted disc file lists: " +
                    std::to_string(accepted_disc_file_lists().size()) + "\n" + "Demo-only build: " +
                    (test::build_accepts_demo() ? "yes (accepts only the demo disc)" : "no") +
                    "\nPlatform: " ZORIT_PLATFORM_NAME "\n",
                ""}));
}

// A result that never reaches standard output is no success: exit code 1 and a file-system
// error naming the standard output. Inspect creates nothing; import's files are in place.
TEST_F(cli_test, a_result_that_cannot_be_written_is_a_failure) {
  std::vector<std::vector<std::filesystem::path>> command_lines = {{"--help"}, {"--version"}};
  if (test::build_accepts_demo()) {
    test::demo_disc_builder().build().write(dir / "demo.iso");
    make_demo_game("game");
    command_lines.push_back({"inspect", "demo.iso"});
    command_lines.push_back({"inspect", "game"});
    command_lines.push_back({"import", "demo.iso", "out"});
  }
  struct sink_case {
    const char* name;
    test::output_sink sink;
    test::system_text text;
  };
  const std::vector<sink_case> sinks = {
      {"full device", test::output_sink::full_device, test::system_text::no_space},
      {"closed pipe", test::output_sink::closed_pipe, test::system_text::broken_pipe},
  };
  int shown = 0;
  for (const sink_case& sink : sinks) {
    for (const auto& arguments : command_lines) {
      SCOPED_TRACE(std::string(sink.name) + " " + quoted(arguments));
      std::filesystem::remove_all(dir / "out");
      const auto before = test::snapshot(dir.path());
      const auto result = test::run_process(ZORIT_IMPORT_EXE, arguments, dir.path(), sink.sink);
      if (!result) {
        continue;
      }
      ++shown;
      expect_file_system_error(*result, cli_messages::write_operation, sink.text,
                               cli_messages::standard_output_name);
      if (arguments[0] == std::filesystem::path("import")) {
        EXPECT_EQ(run({"inspect", "out"}), verified);
      } else {
        EXPECT_EQ(test::snapshot(dir.path()), before);
      }
    }
  }
  if (shown < static_cast<int>(command_lines.size() * sinks.size())) {
    GTEST_SKIP() << "this system has no full device (wine reaches Linux's /dev/full as "
                    "Z:\\dev\\full; Windows has none); the closed pipe was tested";
  }
}

TEST_F(cli_test, an_empty_import_destination_is_refused_before_anything_is_touched) {
  if (test::build_accepts_demo()) {
    test::demo_disc_builder().build().write(dir / "demo.iso");
  }
  const auto before = test::snapshot(dir.path());
  // Refused before the image is opened, so a missing image makes no difference.
  EXPECT_EQ(run({"import", "demo.iso", ""}), failure(import_messages::destination_empty));
  EXPECT_EQ(run({"import", "missing.iso", ""}), failure(import_messages::destination_empty));
  EXPECT_EQ(run({"import", "", ""}), failure(import_messages::destination_empty));
  // An empty image keeps the error that names the path as typed.
  expect_file_system_error(run({"import", "", "out"}), disc_messages::open_operation,
                           test::system_text::not_found, "");
  EXPECT_EQ(test::snapshot(dir.path()), before);
}

TEST_F(cli_test, a_missing_image_prints_the_file_size_error_with_the_path_as_typed) {
  const std::vector<std::string> paths = {"missing.iso", "no-such-folder/disc.iso", "disc"};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    expect_file_system_error(run({"inspect", path}), disc_messages::open_operation,
                             test::system_text::not_found, path);
  }
}

TEST_F(cli_test, a_status_failure_other_than_not_found_is_reported) {
  if (!test::make_symbolic_link("loop", dir / "loop")) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  expect_file_system_error(run({"inspect", "loop"}), cli_messages::status_operation,
                           test::system_text::link_loop, "loop");
}

TEST_F(cli_test, arguments_reach_the_tool_verbatim) {
  // Each names nothing and has no ".xex" extension, so the tool names it back in its error.
  const std::vector<std::string> paths = {
      "",         "two words.iso", "tab\there.iso", "quote\"inside.iso", "back\\\\\"quote.iso",
      "tail\\\\", "-inspect",      "%PATH%.iso",    "a*b?.iso",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    const process_result result = run({"inspect", path});
    const std::string tail = ": \"" + path + "\"\n";
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    ASSERT_GT(result.err.size(), tail.size()) << result.err;
    EXPECT_EQ(result.err.substr(0, 11), "file_size: ");
    EXPECT_EQ(result.err.substr(result.err.size() - tail.size()), tail);
  }
}

// Characters outside every single-byte code page: the wide-character entry point must hand
// them to the file system unchanged, and the error prints them in the narrow character set.
TEST_F(cli_test, non_ascii_paths_reach_the_file_system_intact) {
  const std::filesystem::path name(u8"disc \u4E2D\U0001F600 \u00FC.iso");
  write_file(name, bytes(70000, 1));
  EXPECT_EQ(run({"inspect", name}), failure(disc_messages::no_partition));

  const std::filesystem::path missing(u8"\u4E2D\U0001F600.iso");
  const process_result result = run({"inspect", missing});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  const std::string tail =
      test::narrow_set_is_utf8() ? ": \"\xE4\xB8\xAD\xF0\x9F\x98\x80.iso\"\n" : ".iso\"\n";
  ASSERT_GT(result.err.size(), tail.size()) << result.err;
  EXPECT_EQ(result.err.substr(0, 11), "file_size: ");
  EXPECT_EQ(result.err.substr(result.err.size() - tail.size()), tail);
  if (!test::narrow_set_is_utf8()) {
    // Each character the code page lacks became a question mark.
    const std::size_t quote = result.err.rfind(": \"");
    ASSERT_NE(quote, std::string::npos) << result.err;
    const std::string printed = result.err.substr(quote + 3, result.err.size() - quote - 3 - 6);
    EXPECT_FALSE(printed.empty()) << result.err;
    EXPECT_EQ(printed.find_first_not_of('?'), std::string::npos) << result.err;
  }
}

TEST_F(cli_test, a_file_without_a_volume_descriptor_is_no_image) {
  write_file("junk.iso", bytes(100000, 0x5A));
  write_file("empty.iso", bytes{});
  EXPECT_EQ(run({"inspect", "junk.iso"}), failure(disc_messages::no_partition));
  EXPECT_EQ(run({"inspect", "empty.iso"}), failure(disc_messages::no_partition));
}

TEST_F(cli_test, a_damaged_descriptor_is_reported) {
  auto image = test::image_builder().file("readme.txt", {'h', 'i'}).build();
  image.patch_u8(image.descriptor() + 2047, 'a');
  image.write(dir / "damaged.iso");
  EXPECT_EQ(run({"inspect", "damaged.iso"}), failure(disc_messages::damaged_descriptor));
}

TEST_F(cli_test, the_demo_disc_prints_its_file_count_and_the_verdict) {
  if (!test::build_accepts_demo()) {
    GTEST_SKIP() << demo_not_accepted;
  }
  test::demo_disc_builder().build().write(dir / "demo.iso");
  EXPECT_EQ(run({"inspect", "demo.iso"}), verified_image(7));
}

TEST_F(cli_test, a_demo_disc_at_a_later_partition_offset_is_found) {
  if (!test::build_accepts_demo()) {
    GTEST_SKIP() << demo_not_accepted;
  }
  test::demo_disc_builder().partition_offset(0xFB20).build().write(dir / "demo.iso");
  EXPECT_EQ(run({"inspect", "demo.iso"}), verified_image(7));
}

// Every image fault strikes before the executable is verified, so nothing reaches standard
// output: not even the start of the file count.
TEST_F(cli_test, a_bad_image_prints_nothing_on_standard_output) {
  const auto with_executable = [](const bytes& executable) {
    auto builder = test::demo_disc_builder();
    builder.file("default.xex", executable);
    return builder.build();
  };
  bytes changed = test::demo_executable();
  changed[changed.size() / 2] ^= 0x01;
  with_executable(changed).write(dir / "changed.iso");
  bytes shorter = test::demo_executable();
  shorter.pop_back();
  with_executable(shorter).write(dir / "shorter.iso");
  test::image_builder()
      .file("data/default.xex", test::demo_executable())
      .build()
      .write(dir / "nested.iso");
  test::demo_disc_builder().file("README.TXT", {'x'}).build().write(dir / "duplicate.iso");

  EXPECT_EQ(run({"inspect", "changed.iso"}), failure(verify_messages::unsupported_disc));
  EXPECT_EQ(run({"inspect", "shorter.iso"}), failure(verify_messages::unsupported_disc));
  EXPECT_EQ(run({"inspect", "nested.iso"}), failure(verify_messages::no_executable_in_image));
  EXPECT_EQ(run({"inspect", "duplicate.iso"}), failure(disc_messages::duplicate_entry));
}

TEST_F(cli_test, a_game_folder_prints_only_the_verdict) {
  if (!test::build_accepts_demo()) {
    GTEST_SKIP() << demo_not_accepted;
  }
  make_demo_game("game");
  EXPECT_EQ(run({"inspect", "game"}), verified);
  EXPECT_EQ(run({"inspect", "game/"}), verified);
  EXPECT_EQ(run({"inspect", (dir / "game").string()}), verified);
}

TEST_F(cli_test, folder_failures_are_reported) {
  std::filesystem::create_directories(dir / "empty");
  make_wrong_game("wrong");
  // The executable is checked before the data folder.
  write_file("wrong-without-data/default.xex", bytes(accepted_executable().size, 0));
  EXPECT_EQ(run({"inspect", "empty"}), failure(executable_required));
  EXPECT_EQ(run({"inspect", "wrong"}), failure(wrong_executable));
  EXPECT_EQ(run({"inspect", "wrong-without-data"}), failure(wrong_executable));
}

TEST_F(cli_test, a_good_executable_without_its_data_folder_is_reported) {
  if (!test::build_accepts_demo()) {
    GTEST_SKIP() << demo_not_accepted;
  }
  write_file("game/default.xex", test::demo_executable());
  EXPECT_EQ(run({"inspect", "game"}), failure(verify_messages::data_folder_missing));
}

// How `inspect` routes a path: a folder is checked as a game folder, a path whose extension is
// exactly ".xex" checks the folder that holds it (whether the file exists or not), anything else
// is opened as a disc image. Each case works in a fresh folder whose content makes the route
// taken end in a message that no other route gives: a wrong default.xex fails the folder check
// on its digest, a file of no image fails the image route on its missing partition.
class cli_routing;
struct routing_case {
  const char* name;
  // Cases whose expected result needs the built tool to accept the demo disc.
  bool needs_demo;
  void (cli_routing::*scene)(const std::filesystem::path& path) const;
  std::filesystem::path path;
  process_result (*expected)();
};

// The case as GoogleTest and ctest name it.
void PrintTo(const routing_case& c, std::ostream* out) {
  *out << c.name;
}

class cli_routing : public cli_test, public ::testing::WithParamInterface<routing_case> {
 public:
  // A folder named like an executable, with a wrong default.xex; the working folder (its
  // parent) has none.
  void wrong_game_at_the_path(const std::filesystem::path& path) const { make_wrong_game(path); }
  // `game` holds a wrong default.xex, and other.xex, a valid disc image that would pass if it
  // were opened.
  void wrong_game_beside_an_image(const std::filesystem::path&) const {
    make_wrong_game("game");
    if (test::build_accepts_demo()) {
      test::demo_disc_builder().build().write(dir / "game" / "other.xex");
    }
  }
  // The working folder itself holds a wrong default.xex.
  void wrong_game_here(const std::filesystem::path&) const { make_wrong_game("."); }
  void demo_game(const std::filesystem::path&) const { make_demo_game("game"); }
  // A file that is no image: the folder route would fail on the missing default.xex.
  void no_image_at_the_path(const std::filesystem::path& path) const {
    write_file(path, bytes(70000, 1));
  }
  void demo_image_at_the_path(const std::filesystem::path& path) const {
    test::demo_disc_builder().build().write(dir.path() / path);
  }
};

process_result wrong_executable_found() {
  return failure(wrong_executable);
}
process_result no_executable_found() {
  return failure(executable_required);
}
process_result game_verified() {
  return verified;
}
process_result no_partition_found() {
  return failure(disc_messages::no_partition);
}
process_result demo_image_verified() {
  return verified_image(7);
}

const routing_case routing_cases[] = {
    {"a_folder_named_like_an_executable_is_checked_as_a_folder", false,
     &cli_routing::wrong_game_at_the_path, "game.xex", wrong_executable_found},
    {"an_image_named_like_an_executable_checks_its_folder", false,
     &cli_routing::wrong_game_beside_an_image, "game/other.xex", wrong_executable_found},
    {"the_executable_path_checks_its_folder", false, &cli_routing::wrong_game_beside_an_image,
     "game/default.xex", wrong_executable_found},
    {"a_missing_executable_path_checks_its_folder", false, &cli_routing::wrong_game_beside_an_image,
     "game/missing.xex", wrong_executable_found},
    {"an_executable_path_named_like_the_data_folder_checks_its_folder", false,
     &cli_routing::wrong_game_beside_an_image, "game/data.xex", wrong_executable_found},
    {"an_executable_path_that_names_nothing_checks_its_parent", false,
     &cli_routing::wrong_game_here, "x.xex", wrong_executable_found},
    {"an_executable_path_in_a_missing_folder_checks_that_folder", false,
     &cli_routing::wrong_game_here, "nowhere/x.xex", no_executable_found},
    {"the_executable_path_into_a_good_game_folder_passes_without_a_file_count", true,
     &cli_routing::demo_game, "game/default.xex", game_verified},
    {"any_executable_path_into_a_good_game_folder_passes_without_a_file_count", true,
     &cli_routing::demo_game, "game/anything.xex", game_verified},
    {"an_extension_alone_is_opened_as_an_image", false, &cli_routing::no_image_at_the_path,
     "images/.xex", no_partition_found},
    {"an_upper_case_extension_is_opened_as_an_image", false, &cli_routing::no_image_at_the_path,
     "images/DEFAULT.XEX", no_partition_found},
    {"a_mixed_case_extension_is_opened_as_an_image", false, &cli_routing::no_image_at_the_path,
     "images/other.Xex", no_partition_found},
    {"an_extension_before_another_is_opened_as_an_image", false, &cli_routing::no_image_at_the_path,
     "images/other.xex.iso", no_partition_found},
    {"a_longer_extension_is_opened_as_an_image", false, &cli_routing::no_image_at_the_path,
     "images/other.xexx", no_partition_found},
    {"a_disc_image_named_like_an_upper_case_executable_is_inspected_as_an_image", true,
     &cli_routing::demo_image_at_the_path, "DEFAULT.XEX", demo_image_verified},
};

TEST_P(cli_routing, inspect_takes_the_route_the_path_names) {
  const routing_case& c = GetParam();
  if (c.needs_demo && !test::build_accepts_demo()) {
    GTEST_SKIP() << demo_not_accepted;
  }
  (this->*c.scene)(c.path);
  EXPECT_EQ(run({"inspect", c.path}), c.expected());
}

INSTANTIATE_TEST_SUITE_P(inspect, cli_routing, ::testing::ValuesIn(routing_cases),
                         [](const ::testing::TestParamInfo<routing_case>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(cli_test, import_copies_the_demo_disc_into_a_folder_that_inspects_as_a_game) {
  if (!test::build_accepts_demo()) {
    GTEST_SKIP() << demo_not_accepted;
  }
  test::demo_disc_builder().build().write(dir / "demo.iso");
  // Standard error is a pipe, not a terminal: no progress line, only the result line.
  EXPECT_EQ(run({"import", "demo.iso", "games/demo"}),
            (process_result{0, line(cli_messages::import_complete), ""}));
  EXPECT_EQ(run({"inspect", "games/demo"}), verified);
  std::ifstream readme(dir / "games" / "demo" / "readme.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(readme), {}),
            "Demo disc for zorit_import.\n");

  EXPECT_EQ(run({"import", "demo.iso", "games/demo"}),
            failure(import_messages::destination_exists));
  EXPECT_EQ(run({"inspect", "games/demo"}), verified);
}

TEST_F(cli_test, import_of_a_bad_image_reports_it_and_creates_nothing) {
  write_file("junk.iso", bytes(100000, 0x5A));
  auto damaged = test::image_builder().file("readme.txt", {'h', 'i'}).build();
  damaged.patch_u8(damaged.descriptor() + 2047, 'a');
  damaged.write(dir / "damaged.iso");

  expect_file_system_error(run({"import", "missing.iso", "out/game"}),
                           disc_messages::open_operation, test::system_text::not_found,
                           "missing.iso");
  EXPECT_EQ(run({"import", "junk.iso", "out/game"}), failure(disc_messages::no_partition));
  EXPECT_EQ(run({"import", "damaged.iso", "out/game"}), failure(disc_messages::damaged_descriptor));
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// With the demo disc's list compiled in (a default build), the tool proves every file: a disc
// with an extra file is refused by inspect and import alike, a changed byte by import and by the
// folder's inspect; each message names the file with the platform's separators.
TEST_F(cli_test, the_build_s_file_list_proves_every_file_of_the_demo_disc) {
  if (!test::build_accepts_demo() || accepted_disc_file_lists().size() != 1) {
    GTEST_SKIP() << "this build was configured without the demo disc's list alone";
  }
  const std::string level2 = (std::filesystem::path("data") / "level2.pak").string();
  test::demo_disc_builder().file("data/extra.bin", {1}).build().write(dir / "extra.iso");
  auto changed = test::demo_disc_builder().build();
  const std::uint64_t at = changed.entry("data/level2.pak").data + 1234;
  changed.patch_u8(at, static_cast<std::uint8_t>(changed.read(at, 1)[0] ^ 1));
  changed.write(dir / "changed.iso");

  const std::string extra_message = std::string(verify_messages::disc_files_differ) + ": \"" +
                                    (std::filesystem::path("data") / "extra.bin").string() + "\"";
  EXPECT_EQ(run({"inspect", "extra.iso"}), failure(extra_message));
  EXPECT_EQ(run({"import", "extra.iso", "out"}), failure(extra_message));
  // Inspect reads no data beyond the executable; the import proves every byte it wrote.
  EXPECT_EQ(run({"inspect", "changed.iso"}), verified_image(7));
  EXPECT_EQ(run({"import", "changed.iso", "out"}),
            failure(std::string(import_messages::imported_file_differs) + ": \"" + level2 + "\""));
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));

  make_demo_game("game");
  write_file("game/settings.ini", {'x'});  // the player's own files are allowed
  EXPECT_EQ(run({"inspect", "game"}), verified);
  write_file("game/data/level2.pak", bytes(70000, 0));
  EXPECT_EQ(run({"inspect", "game"}),
            failure(std::string(verify_messages::game_file_differs) + ": \"" + level2 + "\""));
  EXPECT_EQ(run({"inspect", "game/default.xex"}),
            failure(std::string(verify_messages::game_file_differs) + ": \"" + level2 + "\""));
}

}  // namespace
}  // namespace zorit
