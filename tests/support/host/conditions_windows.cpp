// Windows offers the tests no small volume of its own (that needs a disk); under wine the Linux
// host mounts one and gives it a drive letter. Bind mounts, FIFOs and descriptor limits do not
// exist there.
#include <windows.h>

#include <cctype>
#include <stdexcept>
#include <string>

#include "support/host/conditions.h"
#include "support/host/host_command.h"
#include "support/host/probe.h"
#include "support/host/wine_host.h"

namespace zorit::test {
namespace {

// The folder wine keeps the prefix's drive letters in, as links named "c:", "z:" and so on.
std::string drive_links_folder() {
  const std::string drive_c = unix_path(L"C:\\");
  const std::size_t slash = drive_c.rfind('/');
  if (slash == std::string::npos || drive_c.substr(slash) != "/c:") {
    throw std::runtime_error("drive C: is not a link in wine's dosdevices folder: " + drive_c);
  }
  return drive_c.substr(0, slash);
}

}  // namespace

small_volume::small_volume(const std::filesystem::path& folder, std::uint64_t size_bytes,
                           std::uint64_t max_inodes)
    : folder_(folder) {
  if (!under_wine()) {
    unavailable_ = "mounting a small volume needs the Linux host of a wine run";
    return;
  }
  // One volume at a time across the test processes: wine may still resolve a drive letter
  // that one test just gave up to that test's volume, when another test takes the letter over.
  exclusive_ = ::CreateMutexW(nullptr, FALSE, L"zorit-test-small-volume");
  if (exclusive_ != nullptr) {
    ::WaitForSingleObject(exclusive_, INFINITE);
  }
  std::string options = "size=" + std::to_string(size_bytes);
  if (max_inodes != 0) {
    options += ",nr_inodes=" + std::to_string(max_inodes);
  }
  const std::string mount_point = host_path(folder);
  const std::string devices = shell_quoted(drive_links_folder());
  // The drive's link points into the volume, so that its root is no mount point. A letter's
  // link is made only where none exists (ln is atomic), so parallel tests never share one;
  // links whose target is gone, left by a test that did not end, are cleared on the way.
  const process_result mounted = host_command(
      "mount -t tmpfs -o " + options + " tmpfs " + mount_point + " || exit 1\n" + "mkdir " +
      mount_point + "/drive || { umount -l " + mount_point + "; exit 1; }\n" +
      "for letter in y x w v u t s r q p o n m l k j i h g f e d; do\n"
      "  link=" +
      devices +
      "/$letter:\n"
      "  if [ -L \"$link\" ] && [ ! -e \"$link\" ]; then rm -f \"$link\"; fi\n"
      "  if ln -s " +
      mount_point +
      "/drive \"$link\" 2>/dev/null; then echo $letter; exit 0; fi\n"
      "done\n"
      "umount -l " +
      mount_point +
      "\n"
      "echo 'no free drive letter' >&2\n"
      "exit 1\n");
  if (mounted.exit_code != 0 || mounted.out.size() != 2) {
    unavailable_ = "cannot mount a tmpfs volume: " + mounted.err;
    while (!unavailable_.empty() && unavailable_.back() == '\n') {
      unavailable_.pop_back();
    }
    return;
  }
  drive_link_ = drive_links_folder() + "/" + mounted.out.substr(0, 1) + ":";
  root_ = std::string(1, static_cast<char>(std::toupper(mounted.out[0]))) + ":\\";
  // Wine may answer from what it knew of the drives a moment ago: wait until this process sees
  // the new drive.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (::GetFileAttributesW(root_.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return;
    }
    ::Sleep(50);
  }
}

small_volume::~small_volume() {
  if (unavailable_.empty()) {
    try {
      host_command("rm -f -- " + shell_quoted(drive_link_) + "\numount -l " + host_path(folder_));
    } catch (...) {
      // The test's own folder goes anyway; a volume left mounted there is only memory.
    }
  }
  if (exclusive_ != nullptr) {
    ::ReleaseMutex(exclusive_);
    ::CloseHandle(exclusive_);
  }
}

volume_without_direct_writes::volume_without_direct_writes(const std::filesystem::path& folder)
    : folder_(folder) {}

volume_without_direct_writes::~volume_without_direct_writes() = default;

bind_mount::bind_mount(const std::filesystem::path&, const std::filesystem::path& target)
    : target_(target), unavailable_("bind mounts do not exist on Windows") {}

bind_mount::~bind_mount() = default;

held_fifo::held_fifo(const std::filesystem::path&)
    : unavailable_("Windows has no FIFOs in its file system") {}

held_fifo::~held_fifo() = default;

limited_run run_under_descriptor_limit(std::uint64_t, const std::function<std::string()>&) {
  return {"", "Windows has no limit of open handles to lower"};
}

descriptor_limit::descriptor_limit(std::uint64_t)
    : unavailable_("Windows has no limit of open handles to lower") {}

descriptor_limit::~descriptor_limit() = default;

}  // namespace zorit::test
