// A test seam in front of the platform calls whose answer no test can make happen on the system
// at hand (real Windows, where wine answers otherwise; a full or failing volume; a read that the
// disc fails), in front of the reparse tags, file owners and the console's code page wine cannot
// give, in front of the line a player types at the console, and in front of the clock with which
// the tool waits for other programs: a test installs a fault_seam, the platform asks it right
// before each call named below and takes an error it returns as the system's answer, takes a tag,
// owner, code page or free space it reports as the system's, and the hold policy reads the time and
// pauses through it. While none is installed the system answers and time is real. Only code linked
// into a test can install one; the command line has no way to.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace zorit::platform {

// The platform calls a seam answers for.
enum class seam_call {
  open_for_rename,  // ready_for_rename's opening of the folder that may rename it (Windows)
  rename,           // rename_no_replace's rename (on POSIX asked with the folder's name)
  flush_folder,     // flush_folder's flush (Windows)
  flush_volume,     // flush_volume's flush; no path
  // Told, not asked: this process has just made a folder, and the path is the name it was made
  // under, so that a test can act there as another process could (on POSIX before the folder is
  // opened and proven, on Windows once it is made and held, one call doing both). The answer is
  // not taken: the folder is made.
  folder_made,
  // The thread's placeholder compatibility mode set to expose cloud-files placeholders while a
  // path is examined, and set back to what it was (Windows); the path is the one examined.
  expose_placeholders,
  restore_placeholders,
  // keep_awake's request that the system stay awake, and its release (Windows); no path.
  keep_awake,
  let_sleep,
  // The reading of a file's owner (GetSecurityInfo) when the run marker is examined (Windows); the
  // path is the marker's.
  read_owner,
  // The opening of an existing run marker to examine or remove it (Windows), which another program
  // holding it without sharing deletion refuses; the path is the marker's.
  open_marker,
  // copy_range's copy of a chunk inside the kernel (Linux), asked before the chunk while the
  // system has not refused it; no path. An error by which the kernel refuses (EXDEV) stands for
  // its refusal, any other for its failure of the chunk.
  copy_in_kernel,
};

class fault_seam {
 public:
  using clock = std::chrono::steady_clock;

  fault_seam() = default;
  virtual ~fault_seam() = default;
  fault_seam(const fault_seam&) = delete;
  fault_seam& operator=(const fault_seam&) = delete;

  // Asked right before `call` on the entry at `path` (the system's form of it); an error returned
  // stands for the system's answer, and the system is then not asked. None: the system answers.
  virtual std::error_code answer(seam_call call, const std::filesystem::path& path);
  // The reparse tag that the entry at `path` (the system's form of it) shows the calling thread,
  // as if it were a reparse point carrying it: Windows keeps tags that wine cannot make (it makes
  // no reparse point but a link). None: the system's answer stands.
  virtual std::optional<std::uint32_t> reparse_tag(const std::filesystem::path& path);
  // The owner of the file at `path` (the system's form of it) as real Windows shows it: its SID in
  // the text form ("S-1-5-32-544"), or empty for a volume that keeps no owners. Wine gives every
  // file the owner of its POSIX uid (the user's, or S-1-5-7 for anyone else's), keeps no owner
  // that is set, says that every volume keeps owners, and never gives a file the default owner of
  // an elevated administrator's token (BUILTIN\Administrators), which Windows does. None: the
  // system answers.
  virtual std::optional<std::string> file_owner(const std::filesystem::path& path);
  // The output code page of the process's console, 0 for none, as GetConsoleOutputCP would answer
  // in a process that has one (wine gives none to a process started without a terminal). None:
  // the system answers.
  virtual std::optional<std::uint32_t> console_output_code_page();
  // The line a player types at the console when the tool asks for one (read_console_line), as
  // the console hands it over: its text without the line end, or nothing when no line came
  // (Ctrl+C, the console closed). No test process can type at a console, under wine or on
  // Windows. None: the console is read.
  virtual std::optional<std::optional<std::filesystem::path>> console_line();
  // The bytes available to the calling user on the volume that holds the folder `path`, as the
  // caller named it. None: the system answers.
  virtual std::optional<std::uint64_t> available_space(const std::filesystem::path& path);
  // Asked right before each read of an open file's bytes (read_only_file::read_at, and a copy
  // inside the kernel by copy_range), on whichever thread reads: an error returned stands for the
  // system's failure of that read. None: the system answers.
  virtual std::error_code read_fault();
  // The time and the pause of every wait for another program.
  virtual clock::time_point now();
  virtual void pause(clock::duration duration);
};

// The seam the platform asks: the one installed, or one that lets the system answer in real time.
fault_seam& seam();

// Installs `installed` for as long as it exists; one at a time.
class seam_in_place {
 public:
  explicit seam_in_place(fault_seam& installed) noexcept;
  ~seam_in_place();
  seam_in_place(const seam_in_place&) = delete;
  seam_in_place& operator=(const seam_in_place&) = delete;
};

}  // namespace zorit::platform
