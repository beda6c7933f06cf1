// The demo disc's file list (cmake/demo-disc.sha256), which a default build accepts, is what
// sha256sum prints for the demo disc's files, and what the build compiled in.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/disc/demo_disc.h"
#include "verify/disc_file_lists.h"
#include "verify/sha256.h"

namespace zorit {
namespace {

std::string demo_list_text() {
  std::string text;
  for (const auto& [path, content] : test::demo_disc_files()) {
    text += sha256_hex(content) + "  " + path + "\n";
  }
  return text;
}

TEST(demo_disc_file_list, is_what_sha256sum_prints_for_the_demo_disc) {
  std::ifstream in(ZORIT_DEMO_DISC_FILE_LIST, std::ios::binary);
  ASSERT_TRUE(in.good()) << ZORIT_DEMO_DISC_FILE_LIST;
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, demo_list_text());
}

TEST(demo_disc_file_list, a_default_build_accepts_it) {
  if (!test::build_accepts_demo() || accepted_disc_file_lists().size() != 1 ||
      accepted_disc_file_lists()[0].name != "demo-disc.sha256") {
    GTEST_SKIP() << "this build was configured with other lists";
  }
  std::string compiled;
  for (const listed_file& file : accepted_disc_file_lists()[0].files) {
    compiled += std::string(file.digest) + "  " + std::string(file.path) + "\n";
  }
  EXPECT_EQ(compiled, demo_list_text());
}

}  // namespace
}  // namespace zorit
