#include "support/disc/walk_shapes.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "disc/directory_walk.h"
#include "disc/layout.h"

namespace zorit::test {
namespace {

constexpr std::uint8_t file_attribute = archive_attribute;
constexpr std::uint32_t far_sector = 0xFFFFFFFF;

std::string hex(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string numbered(const char* prefix, std::size_t number, const char* suffix = "") {
  char text[64];
  std::snprintf(text, sizeof text, "%s%05zu%s", prefix, number, suffix);
  return text;
}

// Where the fields of an entry's directory node lie in the image.
std::uint64_t right_of(const entry_location& e) {
  return e.node + directory_entry::right_at;
}
std::uint64_t sector_of(const entry_location& e) {
  return e.node + directory_entry::sector_at;
}
std::uint64_t size_of(const entry_location& e) {
  return e.node + directory_entry::size_at;
}
std::uint64_t name_of(const entry_location& e) {
  return e.node + directory_entry::name_at;
}

// The 16-bit link value that points at `target`'s node within its extent.
std::uint16_t link_to(const built_image& image, const std::string& target) {
  const std::uint64_t node = image.entry(target).node;
  const auto slash = target.rfind('/');
  const std::uint64_t extent =
      slash == std::string::npos ? image.root().data : image.entry(target.substr(0, slash)).data;
  return static_cast<std::uint16_t>((node - extent) / node_offset_scale);
}

bytes text(const std::string& s) {
  return bytes(s.begin(), s.end());
}

// A root extent of `size` bytes whose node at 0 is file "a" and whose node at 36 is file "b"
// with as many of its bytes as fit.
built_image node_near_extent_end(std::uint32_t size) {
  bytes b = encode_node(0, 0, 0, 0, file_attribute, "b");
  b.resize(std::min<std::size_t>(b.size(), size - 36));
  return image_with_root_extent(
      extent_of({{0, encode_node(0, 36 / node_offset_scale, 0, 0, file_attribute, "a")}, {36, b}},
                size),
      size);
}

built_image three_files(node_layout layout) {
  return image_builder().layout(layout).file("a", {1}).file("b", {2}).file("c", {3}).build();
}

std::vector<walk_shape> make_shapes() {
  std::vector<walk_shape> shapes;
  const auto add = [&](std::string name, std::function<built_image()> build, bool seed = true) {
    shapes.push_back({std::move(name), std::move(build), seed});
  };

  // Well-formed discs: every node layout with either filler, every partition offset.
  const std::pair<node_layout, const char*> layouts[] = {{node_layout::balanced, "balanced"},
                                                         {node_layout::right_list, "right_list"},
                                                         {node_layout::left_list, "left_list"}};
  for (const auto& named : layouts) {
    const node_layout layout = named.first;
    for (const std::uint8_t filler : {0x00, 0xFF}) {
      add(std::string("mixed_") + named.second + "_filler_" + hex(filler),
          [layout, filler] { return mixed_tree().layout(layout).filler(filler).build(); });
    }
  }
  for (const std::uint64_t offset : game_partition_offsets) {
    add("partition_at_" + hex(offset),
        [offset] { return mixed_tree().partition_offset(offset).build(); });
  }
  add("sort_order", [] {
    return image_builder()
        .file("a.bin", {1})
        .file("B.bin", {2})
        .file("a.txt", {3})
        .file("a/x.bin", {4})
        .build();
  });
  add("empty_root", [] { return image_builder().build(); });

  // Directory sizes.
  const auto root_of_size = [](std::uint32_t size) {
    return [size] {
      built_image image = image_builder().file("a.bin", {1}).build();
      image.set_root(image.root().sector, size);
      return image;
    };
  };
  add("root_size_1", root_of_size(1));
  add("root_size_13", root_of_size(13));
  add("root_size_over_max", root_of_size(max_directory_size + 1));
  add("root_size_14", [] {
    return image_with_root_extent(extent_of({{0, encode_node(0, 0, 0, 0, 0, "a")}}, 15), 14);
  });
  add(
      "root_size_max",
      [] {
        built_image image = image_builder().file("a.bin", {1}).build();
        image.set_root(image.root().sector, max_directory_size);
        image.resize(std::max(image.size(), image.root().data + max_directory_size));
        return image;
      },
      false);
  add("subdirectory_size_13", [] {
    built_image image = image_builder().file("d/x.bin", {1}).build();
    image.patch_u32(size_of(image.entry("d")), 13);
    return image;
  });
  add("root_extent_past_image_end", [] {
    built_image image = image_builder().file("a.bin", {1}).build();
    image.set_root(image.root().sector,
                   static_cast<std::uint32_t>(image.size() - image.root().data + 1));
    return image;
  });

  // Node trees.
  add("node_cycle", [] {
    built_image image = three_files(node_layout::right_list);
    image.patch_u16(right_of(image.entry("c")), link_to(image, "b"));
    return image;
  });
  add("node_points_at_itself", [] {
    built_image image = three_files(node_layout::right_list);
    image.patch_u16(right_of(image.entry("b")), link_to(image, "b"));
    return image;
  });
  add("node_shared_by_two_parents", [] {
    built_image image = three_files(node_layout::balanced);  // b at the top, a left, c right
    image.patch_u16(right_of(image.entry("a")), link_to(image, "c"));
    return image;
  });
  add("node_past_extent_end", [] {
    built_image image = three_files(node_layout::right_list);
    image.patch_u16(right_of(image.entry("c")), 0xFFFF);
    return image;
  });
  add("node_at_size_minus_13", [] { return node_near_extent_end(49); });
  add("node_at_size_minus_14", [] { return node_near_extent_end(50); });
  add("name_ends_at_extent_end", [] { return node_near_extent_end(51); });
  // The farthest node a 16-bit link can reach, with the longest name, ending the extent; and
  // the same node in an extent far larger than any link can reach.
  const auto farthest_node = [](std::uint32_t size) {
    return [size] {
      const std::uint32_t last = max_node_offset;
      return image_with_root_extent(
          extent_of(
              {{0, encode_node(0, last / node_offset_scale, 0, 0, file_attribute, "a")},
               {last, encode_node(0, 0, 0, 0, file_attribute, std::string(max_name_length, 'z'))}},
              size),
          size);
    };
  };
  add("farthest_node_ends_extent", farthest_node(max_node_offset + max_entry_size), false);
  add("farthest_node_in_larger_extent", farthest_node(1 << 20), false);
  add("name_length_0", [] {
    bytes node = encode_node(0, 0, 0, 0, file_attribute, "a");
    node[directory_entry::name_length_at] = 0;
    return image_with_root_extent(extent_of({{0, node}}, sector_size), sector_size);
  });
  add("extent_of_ff", [] { return image_with_root_extent(bytes(sector_size, 0xFF), sector_size); });
  add("extent_of_00", [] { return image_with_root_extent(bytes(sector_size, 0x00), sector_size); });

  // Names.
  add("reserved_name", [] { return image_builder().file("CON.txt", {1}).build(); });
  add("trailing_dot_name", [] { return image_builder().file("a.", {1}).build(); });
  add("dot_dot_directory", [] { return image_builder().file("../x.bin", {1}).build(); });
  add("backslash_in_name", [] { return image_builder().file("a\\b.bin", {1}).build(); });
  add("control_character_in_name", [] { return image_builder().file("a\tb", {1}).build(); });

  // Duplicates.
  add("names_differ_in_case",
      [] { return image_builder().file("Readme.txt", {1}).file("README.TXT", {2}).build(); });
  add("same_name_twice", [] {
    built_image image = image_builder().file("a1", {1}).file("a2", {2}).build();
    image.patch(name_of(image.entry("a2")), text("a1"));
    return image;
  });
  add("file_and_directory_of_one_name", [] {
    built_image image = image_builder().file("datb", {1}).file("data/x.bin", {2}).build();
    image.patch(name_of(image.entry("datb")), text("data"));
    return image;
  });
  add("file_and_directory_differ_in_case",
      [] { return image_builder().file("data", {1}).file("DATA/x.bin", {2}).build(); });
  add("same_name_in_two_directories",
      [] { return image_builder().file("a/x.bin", {1}).file("b/x.bin", {2}).build(); });

  // Directory cycles and aliases.
  add("directory_at_root_sector", [] {
    built_image image = image_builder().file("d/x.bin", {1}).build();
    image.patch_u32(sector_of(image.entry("d")), image.root().sector);
    return image;
  });
  add("directory_at_parent_sector", [] {
    built_image image = image_builder().file("d/e/x.bin", {1}).build();
    image.patch_u32(sector_of(image.entry("d/e")), image.entry("d").sector);
    return image;
  });
  add("directories_share_sector", [] {
    built_image image = image_builder().file("d/x.bin", {1}).file("e/y.bin", {2}).build();
    image.patch_u32(sector_of(image.entry("e")), image.entry("d").sector);
    image.patch_u32(size_of(image.entry("e")), 100);
    return image;
  });
  add("empty_directories_share_root_sector", [] {
    built_image image = image_builder().directory("d").directory("e").file("x.bin", {1}).build();
    image.patch_u32(sector_of(image.entry("d")), image.root().sector);
    image.patch_u32(sector_of(image.entry("e")), image.root().sector);
    return image;
  });
  add("invalid_size_at_root_sector", [] {
    built_image image = image_builder().file("d/x.bin", {1}).build();
    image.patch_u32(sector_of(image.entry("d")), image.root().sector);
    image.patch_u32(size_of(image.entry("d")), 5);
    return image;
  });

  // Image bounds.
  const auto file_cut_at = [](std::int64_t delta) {
    return [delta] {
      built_image image = image_builder().file("a.bin", pseudo_random_bytes(5, 3000)).build();
      image.resize(static_cast<std::uint64_t>(
          static_cast<std::int64_t>(image.entry("a.bin").data + 3000) + delta));
      return image;
    };
  };
  add("file_ends_at_image_end", file_cut_at(0));
  add("file_ends_past_image_end", file_cut_at(-1));
  const auto empty_file_at = [](std::uint32_t sectors_past_end) {
    return [sectors_past_end] {
      built_image image = image_builder().file("a.bin", {1, 2, 3}).file("z.bin", {}).build();
      const auto end_sector =
          static_cast<std::uint32_t>((image.size() - image.partition_base()) / sector_size);
      image.patch_u32(sector_of(image.entry("z.bin")), end_sector + sectors_past_end);
      return image;
    };
  };
  add("empty_file_at_image_end", empty_file_at(0));
  add("empty_file_past_image_end", empty_file_at(1));
  add("file_at_last_sector_number", [] {
    built_image image = image_builder().file("a.bin", {1}).build();
    image.patch_u32(sector_of(image.entry("a.bin")), far_sector);
    return image;
  });
  add("directory_extent_past_image_end", [] {
    built_image image = image_builder().file("d/x.bin", {1}).build();
    const entry_location& d = image.entry("d");
    image.patch_u32(size_of(d), static_cast<std::uint32_t>(image.size() - d.data + 1));
    return image;
  });
  add("empty_directory_past_image_end", [] {
    built_image image = image_builder().directory("d").build();
    image.patch_u32(sector_of(image.entry("d")), far_sector);
    return image;
  });
  add("overlapping_files", [] {
    built_image image = image_builder()
                            .file("a.bin", pseudo_random_bytes(6, 5000))
                            .file("b.bin", pseudo_random_bytes(7, 100))
                            .build();
    image.patch_u32(sector_of(image.entry("b.bin")), image.entry("a.bin").sector + 1);
    return image;
  });

  // Which fault is reported when there are several.
  add("duplicate_before_image_bounds", [] {
    built_image image = image_builder()
                            .layout(node_layout::right_list)
                            .file("a.bin", {1})
                            .file("b.bin", {2})
                            .build();
    image.patch(name_of(image.entry("b.bin")), text("a.bin"));
    image.patch_u32(sector_of(image.entry("b.bin")), far_sector);
    return image;
  });
  add("right_subtree_before_left", [] {
    built_image image = image_builder().file("aaa", {1}).file("bbb", {2}).file("ccc", {3}).build();
    image.patch(name_of(image.entry("aaa")), text("CON"));
    image.patch(name_of(image.entry("ccc")), text("cc."));
    return image;
  });
  add("whole_extent_before_subdirectories", [] {
    return image_builder()
        .layout(node_layout::right_list)
        .file("a/nul", {1})
        .file("z.", {2})
        .build();
  });
  add("subdirectories_last_in_first_out", [] {
    return image_builder()
        .layout(node_layout::right_list)
        .file("a/CON", {1})
        .file("b/x.", {2})
        .build();
  });

  // Path length.
  const auto nested_path = [](std::size_t last_name_length) {
    return [last_name_length] {
      const std::string path =
          std::string(max_name_length, 'a') + "/" + std::string(max_name_length, 'b') + "/" +
          std::string(max_name_length, 'c') + "/" + std::string(max_name_length - 1, 'd') + "/" +
          std::string(last_name_length, 'e');
      return image_builder().file(path, {1}).build();
    };
  };
  add("longest_path", nested_path(1));
  add("path_too_long", nested_path(2));

  // Entry count.
  add(
      "entries_at_cap", [] { return wide_tree(max_disc_entries).build(); }, false);
  add(
      "entries_over_cap", [] { return wide_tree(max_disc_entries + 1).build(); }, false);
  return shapes;
}

}  // namespace

const std::vector<walk_shape>& walk_shapes() {
  static const std::vector<walk_shape> shapes = make_shapes();
  return shapes;
}

const walk_shape& find_walk_shape(const std::string& name) {
  for (const walk_shape& shape : walk_shapes()) {
    if (shape.name == name) {
      return shape;
    }
  }
  throw std::out_of_range("no walk shape named " + name);
}

image_builder wide_tree(std::size_t entries, std::size_t per_directory) {
  const std::size_t directories = (entries + per_directory) / (per_directory + 1);
  const std::size_t files = entries - directories;
  image_builder builder;
  for (std::size_t d = 0; d < directories; ++d) {
    builder.directory(numbered("dir", d));
  }
  for (std::size_t f = 0; f < files; ++f) {
    builder.file(numbered("dir", f / per_directory) + "/" + numbered("file", f, ".bin"), bytes{});
  }
  return builder;
}

image_builder mixed_tree() {
  image_builder builder;
  builder.file("default.xex", pseudo_random_bytes(1, 2500))
      .file("readme.txt", text("read me\n"))
      .file("a.bin", {1})
      .file("B.bin", {2})
      .file("a.txt", {3})
      .file("a/x.bin", {4})
      .file("data/level1.pak", pseudo_random_bytes(2, 300))
      .file("data/sound/empty.bin", {})
      .directory("data/empty")
      .directory("media");
  for (std::size_t i = 0; i < 80; ++i) {
    builder.file("many/" + numbered("entry", i) + std::string(i % 37, 'x') + ".dat", bytes{});
  }
  return builder;
}

built_image image_with_root_extent(const bytes& extent, std::uint32_t declared_size) {
  built_image image = image_builder().build();
  const std::uint32_t sector = image.append_sectors(extent);
  image.set_root(sector, declared_size);
  return image;
}

bytes extent_of(const std::vector<std::pair<std::uint32_t, bytes>>& nodes, std::size_t size,
                std::uint8_t filler) {
  bytes extent(size, filler);
  for (const auto& [offset, node] : nodes) {
    std::copy(node.begin(), node.end(), extent.begin() + offset);
  }
  return extent;
}

}  // namespace zorit::test
