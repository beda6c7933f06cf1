// Windows itself offers the tests no host: links need a privilege, volumes a disk, interrupts
// a console. Under wine the Linux host that runs wine does all of that, through host_command.
#include <windows.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/host/probe.h"
#include "support/host/system.h"
#include "support/host/temp_dir.h"

namespace zorit::test {
namespace {

// Wine's kernel32 maps a Windows path to the Unix path it stands for; the result is freed from
// the process heap.
using unix_name_function = char*(CDECL*)(LPCWSTR);

unix_name_function unix_name_mapper() {
  static const unix_name_function mapper = [] {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found =
        kernel32 == nullptr ? nullptr : GetProcAddress(kernel32, "wine_get_unix_file_name");
    // Through a pointer to a function without parameters, which any function pointer may take.
    return reinterpret_cast<unix_name_function>(reinterpret_cast<void (*)()>(found));
  }();
  return mapper;
}

// The Unix path of `path`: the mapping of its longest part that wine can map (the last parts
// may not exist yet), with the rest appended.
std::string unix_path(const std::filesystem::path& path) {
  const unix_name_function mapper = unix_name_mapper();
  if (mapper == nullptr) {
    throw std::runtime_error("wine's Unix path mapping is not available here");
  }
  std::filesystem::path known = std::filesystem::absolute(path);
  std::vector<std::string> missing;  // the parts below `known`, last first
  for (;;) {
    if (char* name = mapper(known.c_str())) {
      std::string mapped(name);
      HeapFree(GetProcessHeap(), 0, name);
      while (mapped.size() > 1 && mapped.back() == '/') {
        mapped.pop_back();
      }
      for (auto part = missing.rbegin(); part != missing.rend(); ++part) {
        mapped += '/';
        mapped += *part;
      }
      return mapped;
    }
    const std::filesystem::path parent = known.parent_path();
    if (parent == known) {
      throw std::runtime_error("wine has no Unix path for " + path.string());
    }
    if (!known.filename().empty()) {
      missing.push_back(known.filename().string());
    }
    known = parent;
  }
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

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

// The folder wine keeps the prefix's drive letters in, as links named "c:", "z:" and so on.
std::string drive_links_folder() {
  const std::string drive_c = unix_path(L"C:\\");
  const std::size_t slash = drive_c.rfind('/');
  if (slash == std::string::npos || drive_c.substr(slash) != "/c:") {
    throw std::runtime_error("drive C: is not a link in wine's dosdevices folder: " + drive_c);
  }
  return drive_c.substr(0, slash);
}

// This process's id on the Unix side, which wine does not tell: the host looks for the one
// process that maps a file of a name made up for the purpose.
std::optional<std::string> own_unix_process_id() {
  const work_folder work("self");
  const std::wstring name = L"mapped-by-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount64());
  const std::filesystem::path marker = work.path() / name;
  const HANDLE file = CreateFileW(marker.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  DWORD written = 0;
  WriteFile(file, "x", 1, &written, nullptr);
  const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const void* view = mapping == nullptr ? nullptr : MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  std::optional<std::string> id;
  if (view != nullptr) {
    const process_result found = host_command("for p in /proc/[0-9]*; do grep -qsF " +
                                              shell_quoted(std::filesystem::path(name).string()) +
                                              " \"$p/maps\" && echo \"${p#/proc/}\"; done; true");
    const std::string& out = found.out;
    if (found.exit_code == 0 && !out.empty() && out.find('\n') == out.size() - 1 &&
        out.find_first_not_of("0123456789\n") == std::string::npos) {
      id = out.substr(0, out.size() - 1);
    }
    UnmapViewOfFile(view);
  }
  if (mapping != nullptr) {
    CloseHandle(mapping);
  }
  CloseHandle(file);
  return id;
}

HANDLE dispatch_started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
std::atomic<HANDLE> dispatch_thread{nullptr};

// Installed last, so called first for a console control event while interrupt_self waits:
// notes the thread that runs the handlers, whose end means that they all have run, and passes
// the event on.
BOOL WINAPI note_dispatch(DWORD) {
  dispatch_thread = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
  SetEvent(dispatch_started);
  return FALSE;
}

}  // namespace

bool host_commands_available() {
  return under_wine();
}

process_result host_command(const std::string& script) {
  if (!under_wine()) {
    throw std::runtime_error("no Unix host to run a command on: this is Windows itself");
  }
  const work_folder work("host");
  const std::string folder = shell_quoted(unix_path(work.path()));
  write_text(work.path() / "script.sh", script);
  // Wine starts a Unix program detached, with no handle to wait on: the command says that it
  // has ended by renaming its status file into place.
  write_text(work.path() / "run.sh",
             "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"
             "export PATH\n"
             "cd /\n"
             "/bin/sh " +
                 folder + "/script.sh </dev/null >" + folder + "/out 2>" + folder +
                 "/err\n"
                 "echo $? >" +
                 folder +
                 "/status.new\n"
                 "mv " +
                 folder + "/status.new " + folder + "/status\n");
  const std::filesystem::path status = work.path() / "status";
  const HANDLE change =
      FindFirstChangeNotificationW(work.path().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);

  std::wstring line =
      L"/bin/sh \"" + std::filesystem::path(unix_path(work.path())).wstring() + L"/run.sh\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    const DWORD error = GetLastError();
    if (change != INVALID_HANDLE_VALUE) {
      FindCloseChangeNotification(change);
    }
    throw std::runtime_error("cannot start the host's /bin/sh: Windows error " +
                             std::to_string(error));
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::error_code error;
  while (!std::filesystem::exists(status, error)) {
    if (std::chrono::steady_clock::now() > deadline) {
      if (change != INVALID_HANDLE_VALUE) {
        FindCloseChangeNotification(change);
      }
      throw std::runtime_error("the host command did not end within a minute: " + script);
    }
    // A change in the folder wakes the wait; the timeout covers a change that went unnoticed.
    if (change != INVALID_HANDLE_VALUE) {
      WaitForSingleObject(change, 100);
      FindNextChangeNotification(change);
    } else {
      Sleep(10);
    }
  }
  if (change != INVALID_HANDLE_VALUE) {
    FindCloseChangeNotification(change);
  }
  process_result result;
  result.exit_code = std::stoi(read_text(status));
  result.out = read_text(work.path() / "out");
  result.err = read_text(work.path() / "err");
  return result;
}

std::string host_path(const std::filesystem::path& path) {
  if (!under_wine()) {
    throw std::runtime_error("no Unix host to name a path for: this is Windows itself");
  }
  return shell_quoted(unix_path(path));
}

bool make_symbolic_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  const bool relative = !target.has_root_name() && !target.has_root_directory();
  if (under_wine()) {
    const std::string stored = relative ? target.generic_string() : unix_path(target);
    return host_command("ln -s -- " + shell_quoted(stored) + " " + host_path(link)).exit_code == 0;
  }
  const std::filesystem::path resolved = relative ? link.parent_path() / target : target;
  std::error_code error;
  DWORD flags = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (developer mode)
  if (std::filesystem::is_directory(resolved, error)) {
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  const std::wstring stored = std::filesystem::path(target).make_preferred().native();
  return CreateSymbolicLinkW(link.c_str(), stored.c_str(), flags) != 0;
}

bool shows_as_link(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string link_target(const std::filesystem::path& path) {
  if (under_wine()) {
    const process_result read = host_command("readlink -- " + host_path(path));
    if (read.exit_code != 0 || read.out.empty()) {
      return {};
    }
    return read.out.substr(0, read.out.size() - 1);
  }
  std::error_code error;
  return std::filesystem::read_symlink(path, error).generic_string();
}

bool opened_links_show_as_links() {
  static const bool shows = [] {
    const temp_dir work;
    std::filesystem::create_directory(work / "folder");
    if (!make_symbolic_link(work / "folder", work / "link")) {
      return false;
    }
    const HANDLE opened =
        CreateFileW((work / "link").c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
      return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool link = GetFileInformationByHandle(opened, &info) != 0 &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    CloseHandle(opened);
    return link;
  }();
  return shows;
}

void remove_tree(const std::filesystem::path& path) {
  // Under wine std::filesystem takes a link to a folder for the folder and empties its target,
  // and never ends on a folder that holds a link to nothing (wine lists no such link, yet the
  // folder cannot be removed). The host removes links as links and leaves other volumes alone.
  if (under_wine()) {
    try {
      host_command("rm -rf --one-file-system -- " + host_path(path));
    } catch (const std::exception&) {
      // Quiet, as promised: what stays is in the temporary folder.
    }
    return;
  }
  // std::filesystem takes a link to a folder for the folder here too; Windows removes a reparse
  // point (link, junction, mounted volume) as itself with RemoveDirectoryW or DeleteFileW.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(path.c_str());
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((path / L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
          names.push_back(name);
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    for (const std::wstring& name : names) {
      remove_tree(path / name);
    }
  }
  RemoveDirectoryW(path.c_str());
}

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

bind_mount::bind_mount(const std::filesystem::path&, const std::filesystem::path& target)
    : target_(target), unavailable_("bind mounts do not exist on Windows") {}

bind_mount::~bind_mount() = default;

held_fifo::held_fifo(const std::filesystem::path&)
    : unavailable_("Windows has no FIFOs in its file system") {}

held_fifo::~held_fifo() = default;

descriptor_limit::descriptor_limit(std::uint64_t)
    : unavailable_("Windows has no limit of open handles to lower") {}

descriptor_limit::~descriptor_limit() = default;

bool give_to_another_user(const std::filesystem::path&) {
  return false;
}

bool exchange_entries(const std::filesystem::path&, const std::filesystem::path&) {
  return false;  // Windows has no such rename; it also keeps the folders the import holds in place
}

bool interrupt_self() {
  if (!under_wine() || dispatch_started == nullptr) {
    // Windows delivers Ctrl+C only to a console, and GenerateConsoleCtrlEvent would reach every
    // process on it.
    return false;
  }
  static const std::optional<std::string> unix_id = own_unix_process_id();
  if (!unix_id) {
    return false;
  }
  ResetEvent(dispatch_started);
  SetConsoleCtrlHandler(note_dispatch, TRUE);
  bool ran = false;
  // Wine turns SIGINT into a console control event, run on a thread of its own.
  if (host_command("kill -INT " + *unix_id).exit_code == 0 &&
      WaitForSingleObject(dispatch_started, 60000) == WAIT_OBJECT_0) {
    if (const HANDLE thread = dispatch_thread.exchange(nullptr)) {
      ran = WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0;
      CloseHandle(thread);
    }
  }
  SetConsoleCtrlHandler(note_dispatch, FALSE);
  return ran;
}

}  // namespace zorit::test
