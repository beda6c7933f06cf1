// Creation and removal of a folder tree through open folder handles, so that nothing is ever
// written or removed through a link: every folder is opened one component at a time without
// following a link, a folder just made is proven to be the one made before it is used, files
// are created only when their name is new, and the removal deletes links as links and never
// descends into one nor into another mount.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>

namespace zorit::platform {

class image_input;

// Why a tree operation failed: `link` when a symbolic link (or, on Windows, any reparse point)
// stood where a folder was needed; `replaced` when a folder this process had just made was
// found replaced by another before it was opened (the code is then "file exists"); otherwise
// the system's error code.
struct tree_error {
  bool link = false;
  bool replaced = false;
  std::error_code code;
};

// Which folder a handle holds: the same identity means the same folder, wherever it was moved.
struct folder_identity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const folder_identity&, const folder_identity&) = default;
};

// An open folder: a descriptor on POSIX, a handle (and the path it was opened at) on Windows.
// Move-only; closes the folder when destroyed.
class folder_handle {
 public:
  folder_handle() noexcept = default;
  ~folder_handle();
  folder_handle(folder_handle&& other) noexcept;
  folder_handle& operator=(folder_handle&& other) noexcept;
  folder_handle(const folder_handle&) = delete;
  folder_handle& operator=(const folder_handle&) = delete;

  explicit operator bool() const noexcept { return native_ != invalid; }
  // Which folder this is; a default identity when the system cannot tell.
  folder_identity identity() const;
  void close() noexcept;

 private:
  friend struct tree_access;
  static void close_native(std::intptr_t native) noexcept;  // the platform's own close
  static constexpr std::intptr_t invalid = -1;
  std::intptr_t native_ = invalid;
  std::filesystem::path path_;  // where it was opened; Windows names children through it
};

// Opens the folder at absolute `path`, starting at its root and taking one component at a
// time without following links. With `create`, missing folders are made on the way (they stay
// even if a later step fails), each proven to be the one made before it is entered (see
// create_folder); a folder that someone made meanwhile is taken as it is. Returns an empty
// handle and sets `error` on failure.
folder_handle open_folder_path(const std::filesystem::path& path, bool create, tree_error& error);

// The same, for the components of `relative` below the open folder `base`.
folder_handle open_folder_below(const folder_handle& base, const std::filesystem::path& relative,
                                bool create, tree_error& error);

enum class create_outcome { created, exists, replaced, failed };

// Creates the folder `name` in `parent` and opens it. `created` only when the folder opened is
// proven to be the one just made: reached without a link, empty, and (where the file system
// keeps owners and modes) owned by the caller and carrying the mark this creation gave it, which
// is then taken off. `exists` when a folder of that name (links followed) was already there;
// `replaced` when what the name led to is not the folder just made (left as it is); `failed`
// with `error` otherwise (a file of that name gives EEXIST). The handle is open only on
// `created`.
folder_handle create_folder(const folder_handle& parent, const std::filesystem::path& name,
                            create_outcome& outcome, tree_error& error);

// Test seam: when set, called right after this process made the folder `name`, so that a test
// can act there as another process could: on POSIX before the folder is opened and proven, on
// Windows once it is made and held (one call does both). Empty normally; the platform
// implementations call run_folder_made_hook there.
void set_folder_made_hook(std::function<void(const std::filesystem::path& name)> hook);
void run_folder_made_hook(const std::filesystem::path& name);

// A file created by create_file, written straight through to the system. A file that could not
// be created fails its first write and its close, like a stream that never opened.
class new_file {
 public:
  new_file() noexcept = default;
  ~new_file();
  new_file(new_file&& other) noexcept;
  new_file& operator=(new_file&& other) noexcept;
  new_file(const new_file&) = delete;
  new_file& operator=(const new_file&) = delete;

  bool write(std::span<const std::uint8_t> bytes);
  // Appends the next buffer.size() bytes of `input` and moves it on by as many: inside the
  // kernel where the system can (copy_file_range on Linux), else read into `buffer` and
  // written. False when the image or this file fails, the image's end included.
  bool copy_from(image_input& input, std::span<std::uint8_t> buffer);
  // Closes the file; false when it never opened or the system reports a failure.
  bool close();

 private:
  friend struct tree_access;
  std::intptr_t native_ = -1;
};

// Creates the new file `name` in `parent` for writing; never opens an existing entry, a link
// included. Sets `exists` when the name is taken; any other failure gives a file that is not
// open.
new_file create_file(const folder_handle& parent, const std::filesystem::path& name, bool& exists);

enum class removal { removed, not_that_folder, failed };

// Removes the folder `name` of `parent` with everything inside it, provided it is the folder
// `expected` (otherwise `not_that_folder`, and nothing is touched). Links inside are removed as
// links and never followed; a folder on which anything is mounted (another volume, or a bind
// mount of this one) is not descended into (removing it then fails). It holds a fixed number of
// open folders whatever the depth. On `failed`, `error` holds the first failure's code and what
// was removed before it stays removed.
removal remove_folder_tree(const folder_handle& parent, const std::filesystem::path& name,
                           const folder_identity& expected, std::error_code& error);

}  // namespace zorit::platform
