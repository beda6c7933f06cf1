#include "cli/cli.h"

#include <exception>
#include <string>
#include <string_view>

#include "disc/disc_image.h"
#include "disc/file_list.h"
#include "import/import_disc.h"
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

}  // namespace

int run(const std::vector<std::filesystem::path>& arguments, std::ostream& out, std::ostream& err) {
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
      import_disc(arguments[1], arguments[2], import_progress{});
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
