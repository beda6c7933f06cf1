#include "cli/cli.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "cli/progress_line.h"
#include "disc/disc_image.h"
#include "disc/file_list.h"
#include "import/import_disc.h"
#include "platform/console.h"
#include "platform/files.h"
#include "verify/executable_check.h"

namespace zorit::cli {
namespace {

constexpr std::string_view usage_line =
    "Usage: zorit_import inspect <disc.iso|game-folder|default.xex> | import <disc.iso> "
    "<new-output-folder>\n";

void inspect(const std::filesystem::path& target, std::ostream& out) {
  if (platform::status(target, "status") == platform::entry_kind::directory) {
    verify_folder_executable(target);
  } else if (target.extension() == std::filesystem::path(".xex")) {
    verify_folder_executable(target.parent_path());
  } else {
    const disc_image image(target);
    verify_image_executable(image);
    out << "XDVDFS files: " << std::flush;
    out << list_files(image).size() << '\n';
  }
  out << "Matching Zorit executable verified\n" << std::flush;
}

void import(const std::filesystem::path& image, const std::filesystem::path& destination,
            std::ostream& err, const progress_terminal& terminal) {
  const platform::interrupt_guard interrupts;
  std::optional<progress_line> line;
  import_hooks hooks;
  if (terminal.enabled) {
    line.emplace(err, terminal.columns);
    hooks.file_started = [&line](const std::filesystem::path& disc_path) {
      line->file_started(disc_path);
    };
  }
  const import_progress progress = [&](std::uint64_t done, std::uint64_t total) {
    if (line) {
      line->update(done, total);
    }
    return !interrupts.interrupted();
  };
  // The line is erased as this returns or raises, before the result or failure is printed.
  import_disc(image, destination, progress, accepted_executable(), hooks);
}

}  // namespace

int run(const std::vector<std::filesystem::path>& arguments, std::ostream& out, std::ostream& err) {
  return run(arguments, out, err,
             {platform::standard_error_is_terminal(), platform::standard_error_columns});
}

int run(const std::vector<std::filesystem::path>& arguments, std::ostream& out, std::ostream& err,
        const progress_terminal& terminal) {
  const bool is_inspect = arguments.size() == 2 && arguments[0] == std::filesystem::path("inspect");
  const bool is_import = arguments.size() == 3 && arguments[0] == std::filesystem::path("import");
  if (!is_inspect && !is_import) {
    err.write(usage_line.data(), static_cast<std::streamsize>(usage_line.size()));
    err.flush();
    return 2;
  }
  try {
    if (is_inspect) {
      inspect(arguments[1], out);
    } else {
      import(arguments[1], arguments[2], err, terminal);
      out << "Disc import and executable verification complete\n" << std::flush;
    }
    return 0;
  } catch (const std::exception& failure) {
    out.flush();
    const std::string line = std::string(failure.what()) + '\n';
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
    err.flush();
    return 1;
  }
}

}  // namespace zorit::cli
