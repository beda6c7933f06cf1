// The one place that decides what a path holds: an image file, a container's header with its
// data folder, or a file that is neither, each opened as what it is, or refused with its
// message.
#include "disc/disc_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disc/disc_image.h"
#include "disc/god_container.h"
#include "disc/god_layout.h"
#include "disc/messages.h"
#include "platform/errors.h"
#include "support/disc/demo_disc.h"
#include "support/disc/god_writer.h"
#include "support/disc/image_builder.h"
#include "support/host/files.h"
#include "support/host/probe.h"
#include "support/host/temp_dir.h"
#include "support/outcomes/outcome.h"

namespace zorit {
namespace {

using test::bytes;

// What open_disc_source made of `path`, or its failure.
std::string opened_as(const std::filesystem::path& path) {
  std::string kind;
  const std::string failure = test::outcome_of(
      [&] {
        const std::unique_ptr<byte_source> source = open_disc_source(path);
        kind = source->deferred_proof() != nullptr ? "container"
               : source->image_file() != nullptr   ? "image file"
                                                   : "something else";
      },
      "");
  return failure.empty() ? kind : failure;
}

TEST(open_disc_source, opens_an_image_a_container_or_the_file_as_it_is) {
  const test::temp_dir dir;
  const std::filesystem::path path = dir / "0123ABCD";
  const std::filesystem::path folder = test::god_data_folder_of(path);
  const test::built_image image =
      test::demo_disc_builder().partition_offset(game_partition_offsets[1]).build();
  std::string folder_not_found = "file_size: ";
  folder_not_found += platform::system_error_text(
      platform::system_error_code(test::on_windows() ? 3 : 2));  // path, or file, not found
  folder_not_found += ": \"" + platform::narrow_path(folder) + "\"";
  struct path_case {
    const char* name;
    std::function<void()> write;
    std::string opened_as;
    std::string disc_image;  // the outcome of opening a disc_image there
  };
  const std::vector<path_case> cases = {
      {"an image file", [&] { image.write(path); }, "image file", ""},
      {"a container's header with its data folder", [&] { test::write_god_container(image, path); },
       "container", ""},
      {"a container's header without its data folder",
       [&] {
         test::write_god_container(image, path);
         std::filesystem::remove_all(folder);
       },
       folder_not_found, folder_not_found},
      // A file that holds a partition is an image, whatever its start says.
      {"an image that starts like a container's header",
       [&] {
         test::built_image changed = image;
         changed.patch(god_header::magic_at, bytes{'C', 'O', 'N', ' '});
         changed.patch(god_header::content_type_at, bytes{0, 0, 0x70, 0});
         changed.write(path);
         EXPECT_TRUE(is_god_header(*open_image_file(path)));
       },
       "image file", ""},
      {"a file that is neither", [&] { test::write_file(path, std::string(70000, 'x')); },
       "image file", disc_messages::no_partition},
  };
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    c.write();
    EXPECT_EQ(opened_as(path), c.opened_as);
    EXPECT_EQ(test::outcome_of([&] { disc_image{path}; }, ""), c.disc_image);
  }
}

// The title names the folder an import of a container is offered: read from the header's field,
// up to its first NUL or the field's end; an image has none.
TEST(disc_title, is_the_title_a_containers_header_carries_and_nothing_for_an_image) {
  const test::temp_dir dir;
  const std::filesystem::path path = dir / "0123ABCD";
  const test::built_image image = test::demo_disc_builder().build();
  const auto titled = [&](const std::u16string& title) {
    return [&, title] {
      test::write_god_container(image, path);
      test::write_god_title(path, title);
    };
  };
  const std::u16string full(god_header::title_name_size / 2, u'Z');
  struct title_case {
    const char* name;
    std::function<void()> write;
    std::optional<std::u16string> title;
  };
  const std::vector<title_case> cases = {
      {"an image file", [&] { image.write(path); }, std::nullopt},
      {"a container without a title", [&] { test::write_god_container(image, path); }, u""},
      {"a container's title", titled(u"Zorit: \u00c9dition d'or"), u"Zorit: \u00c9dition d'or"},
      {"a title ends at its first NUL", titled(std::u16string(u"Zorit\0tail", 10)), u"Zorit"},
      {"a title that fills its field", titled(full), full},
  };
  for (const title_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(test::god_data_folder_of(path));
    c.write();
    EXPECT_EQ(disc_title(path), c.title);
  }
}

}  // namespace
}  // namespace zorit
