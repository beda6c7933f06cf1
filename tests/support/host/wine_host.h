// Test support, Windows build only: what its Windows parts share to reach the Linux host when
// they run under wine: the Unix path wine maps a Windows path to, and a scratch folder for the
// files a host command reads and writes.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace zorit::test {

// The Unix path of `path`: the mapping of its longest part that wine can map (the last parts
// may not exist yet), with the rest appended. Raises std::runtime_error outside wine.
std::string unix_path(const std::filesystem::path& path);

// A fresh folder in the temporary folder for files of the tests' support, removed with them
// when destroyed; it never holds a link.
class work_folder {
 public:
  explicit work_folder(const std::string& purpose) {
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("zorit-" + purpose + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(GetTickCount64()) + "-" + std::to_string(counter++));
      if (std::filesystem::create_directory(path_)) {
        return;
      }
    }
  }
  ~work_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  work_folder(const work_folder&) = delete;
  work_folder& operator=(const work_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zorit::test
