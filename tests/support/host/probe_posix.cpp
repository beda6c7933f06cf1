#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <thread>

#include "support/host/probe.h"

namespace zorit::test {
namespace {

// Capabilities are per thread on Linux when set with the raw system call (the C library's
// set*id wrappers would spread changes to every thread, this does not), so the calling
// thread and the rest of the test process keep theirs.
void drop_permission_override() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
  if (::syscall(SYS_capget, &header, data.data()) != 0) {
    throw std::runtime_error("capget failed");
  }
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
  }
  if (::syscall(SYS_capset, &header, data.data()) != 0) {
    throw std::runtime_error("capset failed");
  }
}

}  // namespace

bool run_with_permission_checks(const std::function<void()>& body) {
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      drop_permission_override();
      body();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  worker.join();
  if (failure) {
    std::rethrow_exception(failure);
  }
  return true;
}

std::optional<std::string> sha256sum_of(const std::filesystem::path& file) {
  // The path is handed over as an argument of a fixed command; test paths hold no quotes.
  const std::string command = "sha256sum -b '" + file.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::string output;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) {
    output += chunk.data();
  }
  if (::pclose(pipe) != 0 || output.size() < 64) {
    return std::nullopt;
  }
  return output.substr(0, 64);
}

bool host_commands_available() {
  return true;
}

bool opened_links_show_as_links() {
  // O_NOFOLLOW refuses a link outright, which is how the tree sees one.
  return true;
}

bool on_windows() {
  return false;
}

bool on_linux() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

bool under_wine() {
  return false;
}

bool narrow_set_is_utf8() {
  return true;
}

std::optional<std::string> known_system_text(system_text text) {
  switch (text) {
    case system_text::not_found:
      return "No such file or directory";
    case system_text::link_loop:
      return "Too many levels of symbolic links";
    case system_text::name_too_long:
      return "File name too long";
    case system_text::no_space:
      return "No space left on device";
    case system_text::broken_pipe:
      return "Broken pipe";
  }
  return std::nullopt;
}

}  // namespace zorit::test
