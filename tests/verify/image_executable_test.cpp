#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "disc/messages.h"
#include "support/disc/demo_disc.h"
#include "support/disc/image_builder.h"
#include "support/host/temp_dir.h"
#include "support/outcomes/outcome.h"
#include "verify/executable_check.h"
#include "verify/messages.h"

namespace zorit {
namespace {

using test::bytes;

using verify_messages::unsupported_disc;

class image_executable : public ::testing::Test {
 protected:
  // Writes the image and opens it.
  disc_image open(const test::built_image& built) {
    built.write(image_path_);
    return disc_image(image_path_);
  }

  // The failure's message, or "passed" when the check accepts the image.
  std::string outcome(const disc_image& image) {
    return test::outcome_of(
        [&] {
          verify_image_executable(image, list_files(image), test::demo_executable_identity());
        },
        "passed");
  }
  std::string outcome(const test::image_builder& builder) { return outcome(open(builder.build())); }

  const std::filesystem::path& image_path() const { return image_path_; }

 private:
  test::temp_dir dir_;
  std::filesystem::path image_path_ = dir_ / "disc.iso";
};

TEST_F(image_executable, root_default_xex_is_found_in_any_letter_case) {
  for (const char* name : {"default.xex", "DEFAULT.XEX", "Default.Xex", "dEFAULT.xEx"}) {
    SCOPED_TRACE(name);
    test::image_builder builder;
    builder.file(name, test::demo_executable())
        .file("data/level.pak", test::pseudo_random_bytes(7, 5000));
    EXPECT_EQ(outcome(builder), "passed");
  }
}

// Other files, including other default.xex files in subdirectories that sort before the root
// one, play no part.
TEST_F(image_executable, the_demo_disc_passes_whatever_else_it_holds) {
  EXPECT_EQ(outcome(test::demo_disc_builder()), "passed");

  test::image_builder crowded = test::demo_disc_builder();
  crowded.file("Aaa/default.xex", test::pseudo_random_bytes(1, 1048576))
      .file("0/DEFAULT.XEX", bytes(10, 0))
      .file("default.xex.bak", bytes(3, 1))
      .file("zzz.bin", test::pseudo_random_bytes(2, 4096));
  EXPECT_EQ(outcome(crowded), "passed");
}

TEST_F(image_executable, image_without_a_root_default_xex_is_refused) {
  struct variant {
    const char* name;
    test::image_builder builder;
  };
  std::vector<variant> variants;
  variants.push_back({"no files at all", test::image_builder{}});
  variants.push_back({"only an empty directory", test::image_builder{}.directory("data")});
  for (const char* path : {"data/default.xex", "game/DEFAULT.XEX", "default.xex/default.xex"}) {
    variants.push_back({path, test::image_builder{}.file(path, test::demo_executable())});
  }
  for (const char* name : {"default.xex.bak", "old_default.xex", "xdefault.xex", "default.xe",
                           "default.xexx", "default_xex", "efault.xex", "default"}) {
    variants.push_back(
        {name, test::image_builder{}.file(name, test::demo_executable()).directory("data")});
  }
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(outcome(v.builder), verify_messages::no_executable_in_image);
  }
}

// The image is cut short after it was opened, right where default.xex begins: any read of
// the file fails with "Short disc read", so the size must be refused before reading.
TEST_F(image_executable, wrong_size_is_refused_without_reading_the_file) {
  const bytes accepted = test::demo_executable();
  struct variant {
    const char* name;
    std::size_t size;
    const char* expected;
  };
  const variant variants[] = {
      {"one byte shorter", accepted.size() - 1, unsupported_disc},
      {"one byte longer", accepted.size() + 1, unsupported_disc},
      {"empty", 0, unsupported_disc},
      // The control: at the right size the file is read, and the read fails.
      {"right size", accepted.size(), disc_messages::short_read},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    bytes content = accepted;
    content.resize(v.size, 0x5A);
    test::image_builder builder;
    builder.file("default.xex", content);
    const test::built_image built = builder.build();
    const disc_image image = open(built);
    std::filesystem::resize_file(image_path(), built.entry("default.xex").data);
    EXPECT_EQ(outcome(image), v.expected);
  }
}

TEST_F(image_executable, one_changed_byte_is_refused) {
  const bytes accepted = test::demo_executable();
  for (const std::size_t at : {std::size_t{0}, accepted.size() / 2, accepted.size() - 1}) {
    SCOPED_TRACE(at);
    bytes content = accepted;
    content[at] ^= 0x01;
    EXPECT_EQ(outcome(test::image_builder{}.file("default.xex", content).directory("data")),
              unsupported_disc);
  }
}

// The walk and read_extent are all that read the image; their failures reach the caller
// unchanged, and a damaged tree is reported even when default.xex itself is fine.
TEST_F(image_executable, failures_of_the_walk_and_the_read_pass_through) {
  {
    SCOPED_TRACE("two names equal but for case");
    EXPECT_EQ(outcome(test::demo_disc_builder().file("DATA/level1.pak", bytes(4, 0))),
              disc_messages::duplicate_entry);
  }
  {
    SCOPED_TRACE("a name that would leave its folder");
    EXPECT_EQ(outcome(test::demo_disc_builder().file("media/..", bytes(4, 0))),
              disc_messages::invalid_name);
  }
  {
    SCOPED_TRACE("default.xex lies past the end of the image");
    test::built_image built = test::demo_disc_builder().build();
    const auto node = built.entry("default.xex").node;
    built.patch_u32(node + 4, 0x00FFFFFF);
    EXPECT_EQ(outcome(open(built)), disc_messages::entry_outside_image);
  }
  {
    SCOPED_TRACE("the image shrank after it was opened");
    const test::built_image built = test::demo_disc_builder().build();
    const disc_image image = open(built);
    std::filesystem::resize_file(image_path(), built.entry("default.xex").data + 4096);
    EXPECT_EQ(outcome(image), disc_messages::short_read);
  }
}

}  // namespace
}  // namespace zorit
