#include "cli/cli.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/file_system_error.h"
#include "cli/about.h"
#include "cli/default_folder.h"
#include "cli/messages.h"
#include "cli/progress_line.h"
#include "disc/directory_walk.h"
#include "disc/disc_image.h"
#include "disc/disc_source.h"
#include "import/destination.h"
#include "import/messages.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/keep_awake.h"
#include "platform/path_queries.h"
#include "verify/disc_file_lists.h"
#include "verify/executable_check.h"
#include "verify/folder_files.h"

namespace zorit::cli {
namespace {

// Each piece of a result reaches standard output before the tool goes on, so that a failed
// write is reported with the system's reason and the exit code 1.
void print(std::ostream& out, std::string_view text) {
  if (const std::error_code error = platform::write_and_flush(out, text)) {
    throw file_system_error(cli_messages::write_operation, cli_messages::standard_output_name,
                            error);
  }
}

void print_line(std::ostream& out, std::string_view line) {
  print(out, std::string(line) + '\n');
}

// A game folder: its executable, then every file the accepted disc's lists name, read whole
// with the import's progress line on a terminal.
void inspect_folder(const std::filesystem::path& folder, std::ostream& err,
                    const progress_terminal& terminal) {
  // A folder an import left unfinished says so, rather than lack a matching default.xex.
  if (is_unfinished_import(folder)) {
    throw std::runtime_error(import_messages::unfinished_import);
  }
  verify_folder_executable(folder);
  std::optional<progress_line> line;
  folder_progress progress;
  if (terminal.enabled) {
    line.emplace(err, terminal.columns);
    progress.file_started = [&line](const std::filesystem::path& relative) {
      line->file_started(relative);
    };
    progress.progress = [&line](std::uint64_t done, std::uint64_t total) {
      line->update(done, total);
    };
  }
  // Reading every file of a folder on an external drive takes minutes: the system stays awake.
  const platform::keep_awake awake;
  // The line is erased as this returns or raises, before the result or failure is printed.
  verify_folder_files(folder, accepted_disc_file_lists(), progress);
}

// Inspects `target`; true when it was a disc image.
bool inspect(const std::filesystem::path& target, std::ostream& out, std::ostream& err,
             const progress_terminal& terminal) {
  std::error_code error;
  const platform::entry_kind kind = platform::status(target, error);
  raise_if(error, cli_messages::status_operation, target);
  bool image_inspected = false;
  if (kind == platform::entry_kind::directory) {
    inspect_folder(target, err, terminal);
  } else if (target.extension() == std::filesystem::path(".xex")) {
    inspect_folder(target.parent_path(), err, terminal);
  } else {
    image_inspected = true;
    const disc_image image(target);
    const std::vector<disc_file> files = list_files(image);
    verify_image_executable(image, files);
    listed_digests(files, accepted_disc_file_lists());
    print(out, cli_messages::file_count);
    print(out, std::to_string(files.size()) + '\n');
  }
  print_line(out, cli_messages::executable_verified);
  return image_inspected;
}

void import(const std::filesystem::path& image, const std::filesystem::path& destination,
            std::ostream& err, const progress_terminal& terminal, const import_hooks& given) {
  // The entry point has put the interrupt handling in place already when it runs the import;
  // otherwise (a test calling the front end) it is put in place here.
  std::optional<platform::interrupt_guard> own_interrupts;
  if (!platform::interrupt_guard::installed()) {
    own_interrupts.emplace();
  }
  const auto interrupted = [] { return platform::interrupt_guard::requested(); };
  std::optional<progress_line> line;
  import_hooks hooks = given;
  if (terminal.enabled) {
    line.emplace(err, terminal.columns);
    hooks.file_started = [&line, &given](const std::filesystem::path& disc_path) {
      if (given.file_started) {
        given.file_started(disc_path);
      }
      line->file_started(disc_path);
    };
    hooks.waiting_for_holder = [&line, &given] {
      if (given.waiting_for_holder) {
        given.waiting_for_holder();
      }
      line->show(cli_messages::waiting_for_holder);
    };
  }
  // An interrupt that came while the disc was verified stops the import before it creates
  // anything.
  hooks.cancelled = [&given, interrupted] {
    return (given.cancelled && given.cancelled()) || interrupted();
  };
  const import_progress progress = [&](std::uint64_t done, std::uint64_t total) {
    if (line) {
      line->update(done, total);
    }
    return !interrupted();
  };
  // A copy of gigabytes runs longer than a laptop left alone stays awake.
  const platform::keep_awake awake;
  // The line is erased as this returns or raises, before the result or failure is printed.
  import_disc(image, destination, progress, accepted_executable(), hooks,
              accepted_disc_file_lists());
}

enum class command { usage, help, version, inspect, import };

command parse(const std::vector<std::filesystem::path>& arguments) {
  const auto is = [&](std::size_t count, const char* word) {
    return arguments.size() == count && arguments[0] == std::filesystem::path(word);
  };
  if (is(1, "--help") || is(1, "-h")) {
    return command::help;
  }
  if (is(1, "--version")) {
    return command::version;
  }
  if (is(2, "inspect")) {
    return command::inspect;
  }
  if (is(3, "import")) {
    return command::import;
  }
  return command::usage;
}

// Prints `failure` as the tool's one failure line, after whatever the result printed so far.
int report_failure(const std::exception& failure, std::ostream& out, std::ostream& err) {
  out.flush();
  const std::string line = std::string(failure.what()) + '\n';
  err.write(line.data(), static_cast<std::streamsize>(line.size()));
  err.flush();
  return 1;
}

// The folder the player answered with: the offered one for an empty line; without the spaces
// around it and the quotes that Explorer's "Copy as path" puts around a path; a relative one taken
// from the folder that holds the offered one, where the player is looking.
std::filesystem::path answered_folder(const std::filesystem::path& typed,
                                      const std::filesystem::path& offered) {
  using text = std::basic_string_view<std::filesystem::path::value_type>;
  text answer = typed.native();
  const auto is_blank = [](auto c) { return c == ' ' || c == '\t'; };
  while (!answer.empty() && is_blank(answer.front())) {
    answer.remove_prefix(1);
  }
  while (!answer.empty() && is_blank(answer.back())) {
    answer.remove_suffix(1);
  }
  if (answer.size() >= 2 && answer.front() == '"' && answer.back() == '"') {
    answer = answer.substr(1, answer.size() - 2);
  }
  if (answer.empty()) {
    return offered;
  }
  return offered.parent_path() / std::filesystem::path(answer);
}

// After a disc dropped on the executable passed its inspection: offers to import it into the
// default folder or one the player types, and after a refusal asks once more. Returns the exit
// code. Ctrl+C or a closed window while the player decides ends it before anything is created.
int offer_import(const std::filesystem::path& dropped, std::ostream& out, std::ostream& err,
                 const progress_terminal& terminal) {
  const std::filesystem::path offered = default_import_folder(dropped, disc_title(dropped));
  // From the question on, the first Ctrl+C (or the window's close) is the player's answer, which
  // the tool reports, and during the import a request that it stops cleanly.
  std::optional<platform::interrupt_guard> interrupts;
  if (!platform::interrupt_guard::installed()) {
    interrupts.emplace();
  }
  for (bool again = false;; again = true) {
    // An Enter pressed while the disc was inspected is no answer to a question not yet shown.
    platform::forget_typed_keys();
    if (again) {
      print_line(out, cli_messages::offer_again);
    } else {
      print_line(out, std::string(cli_messages::import_into) + platform::narrow_path(offered));
      print_line(out, cli_messages::offer_import);
    }
    const std::optional<std::filesystem::path> typed = platform::read_console_line();
    if (!typed || platform::interrupt_guard::requested()) {
      // The console left the cursor on the line of the answer.
      print(out, "\n");
      throw std::runtime_error(import_messages::cancelled);
    }
    const std::filesystem::path destination = answered_folder(*typed, offered);
    try {
      import(dropped, destination, err, terminal, {});
    } catch (const std::exception& refusal) {
      // A second refusal, or one the player asked for by Ctrl+C, is the end.
      if (again || platform::interrupt_guard::requested()) {
        throw;
      }
      report_failure(refusal, out, err);
      continue;
    }
    print_line(out, cli_messages::import_complete);
    print_line(out, std::string(cli_messages::files_are_in) +
                        platform::narrow_path(destination.lexically_normal()));
    return 0;
  }
}

}  // namespace

int run_in_own_window(const std::vector<std::filesystem::path>& arguments, std::ostream& out,
                      std::ostream& err) {
  // A window opened by a double click, with nothing dropped on the executable: the player needs to
  // know what to do with it.
  if (arguments.empty()) {
    try {
      print(out, std::string(cli_messages::nothing_dropped) + '\n' + help_text());
      return 0;
    } catch (const std::exception& failure) {
      return report_failure(failure, out, err);
    }
  }
  // A command word alone is a command line cut short; Explorer hands over full paths.
  if (arguments.size() != 1 || parse(arguments) != command::usage ||
      arguments[0] == std::filesystem::path("inspect") ||
      arguments[0] == std::filesystem::path("import")) {
    return run(arguments, out, err);
  }
  const std::filesystem::path& dropped = arguments[0];
  // The window is the player's terminal: the import and a folder's file check show their progress
  // there.
  const progress_terminal terminal{platform::standard_error_is_terminal(),
                                   platform::standard_error_columns};
  try {
    if (!inspect(dropped, out, err, terminal)) {
      return 0;
    }
    return offer_import(dropped, out, err, terminal);
  } catch (const std::exception& failure) {
    return report_failure(failure, out, err);
  }
}

int run(const std::vector<std::filesystem::path>& arguments, std::ostream& out, std::ostream& err) {
  return run(arguments, out, err,
             {platform::standard_error_is_terminal(), platform::standard_error_columns});
}

int run(const std::vector<std::filesystem::path>& arguments, std::ostream& out, std::ostream& err,
        const progress_terminal& terminal, const import_hooks& hooks) {
  const command chosen = parse(arguments);
  if (chosen == command::usage) {
    const std::string line = std::string(cli_messages::usage) + '\n';
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
    err.flush();
    return 2;
  }
  try {
    switch (chosen) {
      case command::help:
        print(out, help_text());
        break;
      case command::version:
        print(out, version_text());
        break;
      case command::inspect:
        inspect(arguments[1], out, err, terminal);
        break;
      case command::import:
        import(arguments[1], arguments[2], err, terminal, hooks);
        if (hooks.reached) {
          hooks.reached(import_step::returned);
        }
        // The files are in place by now; still, a result the caller never saw is no success.
        print_line(out, cli_messages::import_complete);
        break;
      case command::usage:
        break;
    }
    return 0;
  } catch (const std::exception& failure) {
    return report_failure(failure, out, err);
  }
}

}  // namespace zorit::cli
