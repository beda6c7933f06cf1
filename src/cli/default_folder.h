// The folder a disc dropped on the tool is offered to be imported into: beside the image, named
// after it without its extension; for a Games on Demand container, beside its title folder,
// named after the title its header carries. The name is always one Windows creates as it is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zorit::cli {

// For the disc at `disc` (the path as dropped) and, for a container, the title its header
// carries (disc_title: empty when it carries none; nothing for an image):
// - an image: the folder that holds it, and its name without the extension;
// - a container whose header lies in the usual `<title ID>/00007000/` folders: the folder that
//   holds the title ID's folder, otherwise the header's own folder; and the title, or where the
//   header carries none, the header's name.
// The name loses the characters a Windows name cannot hold, the spaces it starts with and the
// dots and spaces it ends in; "Zorit" stands for a name that nothing is left of, and "Zorit "
// goes before a reserved device name (CON, COM1.x, ...) and before the disc's own name, which the
// folder cannot take beside the disc.
std::filesystem::path default_import_folder(const std::filesystem::path& disc,
                                            const std::optional<std::u16string>& title);

}  // namespace zorit::cli
