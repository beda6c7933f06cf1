// Fuzz target: opens an image made from the input (see walk_input.h), served from memory, and
// walks it, then checks an oracle rather than only surviving:
//   - every failure is a plain runtime error carrying one of the messages listed below;
//   - the outcome (the message, or the partition and the file list) equals that of the plain
//     reference implementation in reference_walk.cpp;
//   - on success every file lies inside the image, the list is in path order with no two
//     paths equal when ASCII case is folded, every path component passes the name rules, and
//     paths use the platform's separator and stay within the length limit.
// A broken oracle prints what differs and aborts, which libFuzzer reports as a crash.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "disc/entry_name.h"
#include "disc/messages.h"
#include "oracle.h"
#include "reference_walk.h"
#include "walk_input.h"

namespace zorit::fuzz {
namespace {

namespace message = disc_messages;

const std::set<std::string> opening_messages = {
    message::damaged_descriptor,
    message::no_partition,
    message::extent_outside_image,
    message::short_read,
};

const std::set<std::string> walk_messages = {
    message::invalid_directory_size,
    message::directory_cycle,
    message::node_cycle,
    message::invalid_node,
    message::invalid_entry_length,
    message::invalid_name,
    message::unsafe_name,
    message::reserved_name,
    message::duplicate_entry,
    message::too_many_entries,
    message::entry_outside_image,
    message::path_too_long,
    message::extent_outside_image,
    message::short_read,
};

constexpr const char* oracle = "walk";

void check_list(const disc_image& image, const std::vector<disc_file>& files) {
  if (files.size() > max_disc_entries) {
    oracle_broken(oracle, "more files than entries allowed");
  }
  std::set<std::string> keys;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const disc_file& file = files[i];
    const std::string shown = file.path.generic_string();
    if (file.offset > image.image_size() || file.size > image.image_size() - file.offset) {
      oracle_broken(oracle, "file outside the image: " + shown);
    }
    if (file.path.empty() || file.path.has_root_name() || file.path.has_root_directory()) {
      oracle_broken(oracle, "path not relative: " + shown);
    }
    std::filesystem::path::string_type joined;
    for (const std::filesystem::path& component : file.path) {
      try {
        check_entry_name(component.string());
      } catch (const std::exception& failure) {
        oracle_broken(oracle, "component fails the name rules (" + std::string(failure.what()) +
                                  "): " + shown);
      }
      if (!joined.empty()) {
        joined.push_back(std::filesystem::path::preferred_separator);
      }
      joined += component.native();
    }
    if (joined != file.path.native()) {
      oracle_broken(oracle, "path not joined by single preferred separators: " + shown);
    }
    if (file.path.native().size() > max_disc_path_length) {
      oracle_broken(oracle, "path too long: " + shown);
    }
    if (i > 0 && !(files[i - 1].path < file.path)) {
      oracle_broken(oracle, "list not in path order at: " + shown);
    }
    if (!keys.insert(entry_key(file.path)).second) {
      oracle_broken(oracle, "two paths equal when case is folded: " + shown);
    }
  }
}

void compare_with_reference(const std::vector<disc_file>& files, const reference_result& expected) {
  if (files.size() != expected.files.size()) {
    oracle_broken(oracle, "file count " + std::to_string(files.size()) + ", reference " +
                              std::to_string(expected.files.size()));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const reference_file& want = expected.files[i];
    if (files[i].path.generic_string() != want.path || files[i].offset != want.offset ||
        files[i].size != want.size) {
      oracle_broken(oracle, "file " + std::to_string(i) + " is " + files[i].path.generic_string() +
                                ", reference " + want.path);
    }
  }
}

void run_one(const std::uint8_t* data, std::size_t size) {
  const image_layout layout = decode_walk_input({data, size});

  const reference_result reference = reference_open(layout);
  std::optional<disc_image> image;
  std::string failure;
  try {
    image.emplace(std::make_unique<layout_source>(layout));
  } catch (const std::exception& e) {
    failure = message_of(oracle, e, opening_messages);
  }
  if (failure != reference.failure) {
    oracle_broken(
        oracle, "opening failed with \"" + failure + "\", reference \"" + reference.failure + "\"");
  }
  if (!image) {
    return;
  }
  if (image->image_size() != layout.size || image->partition_base() != reference.partition_base ||
      image->root_directory_sector() != reference.root_sector ||
      image->root_directory_size() != reference.root_size) {
    oracle_broken(oracle, "opened image differs from the reference");
  }

  const reference_result walked = reference_walk(layout, reference);
  std::vector<disc_file> files;
  try {
    files = list_files(*image);
  } catch (const std::exception& e) {
    failure = message_of(oracle, e, walk_messages);
  }
  if (failure != walked.failure) {
    oracle_broken(oracle,
                  "walk failed with \"" + failure + "\", reference \"" + walked.failure + "\"");
  }
  if (failure.empty()) {
    check_list(*image, files);
    compare_with_reference(files, walked);
  }
}

}  // namespace
}  // namespace zorit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorit::fuzz::run_one(data, size);
  return 0;
}
