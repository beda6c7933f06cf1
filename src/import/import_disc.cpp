#include "import/import_disc.h"

#include <stdexcept>

namespace zorit {

void import_disc(const std::filesystem::path&, const std::filesystem::path&, const import_progress&,
                 const executable_identity&) {
  throw std::runtime_error("import is not built yet");
}

}  // namespace zorit
