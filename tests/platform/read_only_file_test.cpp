#include "platform/read_only_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/copy_range.h"
#include "platform/errors.h"
#include "platform/folder_tree.h"
#include "platform/new_file.h"
#include "support/disc/image_builder.h"
#include "support/host/conditions.h"
#include "support/host/files.h"
#include "support/host/temp_dir.h"

namespace zorit::platform {
namespace {

using test::bytes;
using test::temp_dir;

constexpr std::size_t image_bytes = 3 * 1048576 + 123;

std::string as_text(const bytes& data) {
  return std::string(data.begin(), data.end());
}

std::string slice(const bytes& data, std::size_t from, std::size_t length) {
  return std::string(data.begin() + static_cast<std::ptrdiff_t>(from),
                     data.begin() + static_cast<std::ptrdiff_t>(from + length));
}

new_file create(const folder_handle& folder, const std::string& name) {
  std::error_code error;
  return create_file(folder, name, error);
}

// Copies the chunk of `image` from `offset` and tells how it ended.
std::error_code copy(const read_only_file& image, std::uint64_t offset, new_file& output,
                     std::span<std::uint8_t> buffer, bool& kernel_refused) {
  std::error_code error;
  copy_range(image, offset, output, buffer, kernel_refused, error);
  return error;
}

// The copy moves bytes inside the kernel where it can and through the buffer where the kernel
// refuses (an image on another volume, a refusal the caller remembers from an earlier chunk);
// every way gives the same bytes, and a refusal once made stays.
TEST(copy_range, chunks_land_in_the_new_file_in_order_wherever_the_image_lies) {
  temp_dir temp;
  const bytes content = test::pseudo_random_bytes(7, image_bytes);
  std::filesystem::create_directory(temp / "volume");
  const test::small_volume volume(temp / "volume", 8 * 1048576);
  std::vector<std::filesystem::path> images{temp / "image.iso"};
  if (volume.unavailable().empty()) {
    images.push_back(temp / "volume/image.iso");
  } else {
    std::cout << "image on another volume not tried: " << volume.unavailable() << "\n";
  }
  std::error_code error;
  const folder_handle folder = open_folder_path(temp.path(), false, error);
  ASSERT_TRUE(folder);

  for (std::size_t i = 0; i < images.size(); ++i) {
    test::write_file(images[i], as_text(content));
    std::error_code opening;
    const read_only_file image(images[i], opening);
    ASSERT_FALSE(opening) << opening.message();
    EXPECT_EQ(image.size(), image_bytes);
    for (const bool refused_before : {false, true}) {
      SCOPED_TRACE(images[i].string() + (refused_before ? ", refused before" : ""));
      bool kernel_refused = refused_before;
      std::vector<std::uint8_t> buffer(1048576);
      const std::string name = "copy" + std::to_string(i) + (refused_before ? "r" : "");
      new_file output = create(folder, name);
      EXPECT_FALSE(copy(image, 5000, output, buffer, kernel_refused));
      EXPECT_FALSE(
          copy(image, 5000 + 1048576, output, std::span(buffer.data(), 777), kernel_refused));
      EXPECT_FALSE(
          copy(image, image_bytes - 10, output, std::span(buffer.data(), 10), kernel_refused));
      output.close(error);
      ASSERT_FALSE(error) << error.message();
      EXPECT_EQ(test::read_file(temp / name),
                slice(content, 5000, 1048576 + 777) + slice(content, image_bytes - 10, 10));
      if (refused_before) {
        EXPECT_TRUE(kernel_refused);
      }
    }

    std::vector<std::uint8_t> read_back(300);
    image.read_at(42, read_back, error);
    EXPECT_FALSE(error);
    EXPECT_EQ(as_text(bytes(read_back.begin(), read_back.end())), slice(content, 42, 300));
  }
}

// Every way the copy can fail is reported, never a short file reported as whole; the end of the
// image and a file that never opened have codes of their own.
TEST(copy_range, a_short_image_a_missing_image_or_an_unopened_file_fails_the_chunk) {
  temp_dir temp;
  const bytes content = test::pseudo_random_bytes(8, 2000);
  test::write_file(temp / "image.iso", as_text(content));
  test::write_file(temp / "taken", "taken");
  std::error_code error;
  const folder_handle folder = open_folder_path(temp.path(), false, error);
  ASSERT_TRUE(folder);
  std::vector<std::uint8_t> buffer(1048576);

  const std::error_code end_of_file = errc::end_of_file;
  const std::error_code not_open = errc::not_open;
  struct failing_case {
    const char* name;
    const char* image;
    std::uint64_t offset;
    std::size_t length;
    bool target_taken;       // the new file cannot be made, so it never opens
    std::error_code copied;  // how the copy ends
    std::error_code read;    // how a read of the same bytes ends
  };
  const failing_case cases[] = {
      {"chunk runs past the image's end", "image.iso", 1000, 1001, false, end_of_file, end_of_file},
      {"chunk starts at the image's end", "image.iso", 2000, 1, false, end_of_file, end_of_file},
      {"chunk starts past the image's end", "image.iso", 1u << 30, 1, false, end_of_file,
       end_of_file},
      {"chunk starts past any offset the system takes", "image.iso", ~std::uint64_t{0}, 1, false,
       end_of_file, end_of_file},
      {"image missing", "missing.iso", 0, 10, false, not_open, not_open},
      {"target never opened", "image.iso", 0, 10, true, not_open, {}},
  };
  std::size_t made = 0;
  for (const failing_case& c : cases) {
    for (const bool refused_before : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (refused_before ? ", refused before" : ""));
      std::error_code opening;
      const read_only_file image(temp / c.image, opening);
      new_file output = create(folder, c.target_taken ? "taken" : "out" + std::to_string(made++));
      bool kernel_refused = refused_before;
      EXPECT_EQ(copy(image, c.offset, output, std::span(buffer.data(), c.length), kernel_refused),
                c.copied);
      image.read_at(c.offset, std::span(buffer.data(), c.length), error);
      EXPECT_EQ(error, c.read) << error.message();
    }
  }
  EXPECT_EQ(test::read_file(temp / "taken"), "taken");
}

}  // namespace
}  // namespace zorit::platform
