#include "platform/owners_windows.h"

#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <vector>

#include "platform/fault_seam.h"
#include "platform/handles_windows.h"
#include "platform/native_handle.h"

namespace zorit::platform {
namespace {

std::string text_of(PSID sid) {
  LPSTR text = nullptr;
  if (sid == nullptr || ::ConvertSidToStringSidA(sid, &text) == 0) {
    return {};
  }
  std::string held(text);
  ::LocalFree(text);
  return held;
}

// The token information `kind` of `token`, or nothing.
std::vector<std::byte> token_information(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  ::GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<std::byte> information(size);
  if (size == 0 || ::GetTokenInformation(token, kind, information.data(), size, &size) == 0) {
    return {};
  }
  return information;
}

// Whether the volume that holds `file` keeps owners that tell whose a file is: one that keeps no
// security at all does not, nor does a network share, whose owners are the server's accounts.
bool volume_keeps_owners(HANDLE file) {
  DWORD flags = 0;
  if (::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) !=
          0 &&
      (flags & FILE_PERSISTENT_ACLS) == 0) {
    return false;
  }
  FILE_REMOTE_PROTOCOL_INFO remote{};
  return ::GetFileInformationByHandleEx(file, FileRemoteProtocolInfo, &remote, sizeof remote) == 0;
}

// The owner of `file` as the system shows it: its SID's text, empty where the volume keeps no
// owners, nothing where it cannot be read or the file has none.
std::optional<std::string> system_owner(HANDLE file) {
  if (!volume_keeps_owners(file)) {
    return std::string();
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::string text = text_of(owner);
  ::LocalFree(descriptor);
  if (text.empty()) {
    return std::nullopt;
  }
  return text;
}

}  // namespace

caller_owners owners_of_caller() {
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
    return {};
  }
  const native_handle held = owned(token);
  caller_owners owners;
  const std::vector<std::byte> user = token_information(token, TokenUser);
  if (!user.empty()) {
    owners.user = text_of(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
  }
  const std::vector<std::byte> owner = token_information(token, TokenOwner);
  if (!owner.empty()) {
    owners.default_owner = text_of(reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner);
  }
  return owners;
}

bool owned_by_caller(HANDLE file, const std::filesystem::path& path) {
  if (seam().answer(seam_call::read_owner, path)) {
    return false;
  }
  std::optional<std::string> owner = seam().file_owner(path);
  if (!owner) {
    owner = system_owner(file);
  }
  if (!owner) {
    return false;
  }
  if (owner->empty()) {
    return true;
  }
  const caller_owners caller = owners_of_caller();
  return (!caller.user.empty() && *owner == caller.user) ||
         (!caller.default_owner.empty() && *owner == caller.default_owner);
}

}  // namespace zorit::platform
