#include "import/folder_chain.h"

#include <utility>

#include "platform/errors.h"

namespace zorit {
namespace {

using result = folder_chain::result;
using outcome = folder_chain::outcome;

// What stands at `name` in `above` instead of the folder `expected` made there.
result what_stands(const platform::folder_handle& above, const std::filesystem::path& name,
                   const platform::folder_identity& expected, std::filesystem::path at) {
  std::error_code error;
  const platform::folder_handle found = platform::open_folder_below(above, name, false, error);
  if (found) {
    return {found.identity() == expected ? outcome::reached : outcome::foreign, std::move(at), {}};
  }
  if (error == platform::errc::link_in_path) {
    return {outcome::link, std::move(at), {}};
  }
  if (platform::is_not_found(error)) {
    return {outcome::missing, std::move(at), {}};
  }
  return {outcome::failed, std::move(at), error};
}

}  // namespace

result folder_chain::reach(const platform::folder_handle& top,
                           const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& element : folder) {
    if (!element.empty() && element != ".") {
      names.push_back(element);
    }
  }
  // Keeps the folders of the chain this path shares; leaves the others.
  std::size_t kept = 0;
  while (kept < chain_.size() && kept < names.size() &&
         made_[chain_[kept].made].relative.filename() == names[kept]) {
    ++kept;
  }
  chain_.resize(kept);
  if (result proven = prove_chain(top); proven.what != outcome::reached) {
    return proven;
  }
  std::filesystem::path relative;
  for (std::size_t level = 0; level < names.size(); ++level) {
    relative /= names[level];
    if (level < kept) {
      continue;
    }
    // The folder is new: an import makes each folder once, as its first file needs it, so one
    // found already there was made by someone else.
    if (result made = make(top, relative); made.what != outcome::reached) {
      return made;
    }
  }
  return {};
}

// Proves that each folder of chain_ still stands where it was made: a held one by its name in the
// folder above, through the same mount; one let go by opening it by that name and comparing which
// folder it is. The innermost is held afterwards.
result folder_chain::prove_chain(const platform::folder_handle& top) {
  platform::folder_handle walked;
  const platform::folder_handle* above = &top;
  for (link& step : chain_) {
    const made_folder& made = made_[step.made];
    const std::filesystem::path name = made.relative.filename();
    std::error_code error;
    if (step.handle) {
      if (!platform::still_at(*above, name, step.handle, error)) {
        if (error) {
          return {outcome::failed, made.relative, error};
        }
        if (result found = what_stands(*above, name, made.identity, made.relative);
            found.what != outcome::reached) {
          return found;
        }
        return {outcome::foreign, made.relative, {}};  // the same folder, through another mount
      }
      above = &step.handle;
      continue;
    }
    walked = platform::open_folder_below(*above, name, false, error);
    if (!walked || walked.identity() != made.identity) {
      return what_stands(*above, name, made.identity, made.relative);
    }
    above = &walked;
  }
  if (!chain_.empty() && !chain_.back().handle) {
    chain_.back().handle = std::move(walked);
  }
  return {};
}

result folder_chain::make(const platform::folder_handle& top,
                          const std::filesystem::path& relative) {
  std::error_code error;
  platform::folder_handle made =
      platform::create_folder(innermost(top), relative.filename(), error);
  if (error == platform::errc::folder_exists || error == platform::errc::folder_replaced) {
    return {outcome::foreign, relative, {}};
  }
  if (error == platform::errc::link_in_path) {
    return {outcome::link, relative, {}};
  }
  if (error == platform::errc::cloud_folder_in_path) {
    return {outcome::cloud, relative, {}};
  }
  if (error) {
    return {outcome::failed, relative, error};
  }
  made_.push_back({relative, made.identity()});
  // The innermost is always held; one between is let go past the held levels.
  if (!chain_.empty() && chain_.size() > held_levels) {
    chain_.back().handle.close();
  }
  chain_.push_back({made_.size() - 1, std::move(made)});
  return {};
}

const platform::folder_handle& folder_chain::innermost(
    const platform::folder_handle& top) const noexcept {
  return chain_.empty() ? top : chain_.back().handle;
}

result folder_chain::prove_all(const platform::folder_handle& top) const {
  // Folders are made after the folder that holds them, so the first that fails is the outermost.
  for (const made_folder& made : made_) {
    std::error_code error;
    const platform::folder_handle reached =
        platform::open_folder_below(top, made.relative, false, error);
    if (reached && reached.identity() == made.identity) {
      continue;
    }
    if (error && error != platform::errc::link_in_path && !platform::is_not_found(error)) {
      return {outcome::failed, made.relative, error};
    }
    const platform::folder_handle above =
        platform::open_folder_below(top, made.relative.parent_path(), false, error);
    if (!above) {
      return {outcome::missing, made.relative, {}};
    }
    if (result found = what_stands(above, made.relative.filename(), made.identity, made.relative);
        found.what != outcome::reached) {
      return found;
    }
  }
  return {};
}

}  // namespace zorit
