// The Windows build's version resource (src/cli/zorit_import.rc) against the built tool's own
// `--version`: both carry the one version number of the project. Built for Windows only.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host/process.h"

namespace zorit {
namespace {

std::string narrow(const wchar_t* text) {
  std::string result;
  for (; *text != L'\0'; ++text) {
    result += static_cast<char>(*text);
  }
  return result;
}

TEST(version_resource, carries_the_version_that_the_tool_prints) {
  const std::filesystem::path tool(ZORIT_IMPORT_EXE);
  const test::process_result printed = test::run_process(tool, {"--version"});
  ASSERT_EQ(printed.exit_code, 0);
  const std::string first_line = printed.out.substr(0, printed.out.find('\n'));
  const std::string prefix = "zorit_import ";
  ASSERT_EQ(first_line.substr(0, prefix.size()), prefix) << printed.out;
  const std::string version = first_line.substr(prefix.size());

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(tool.c_str(), &ignored);
  ASSERT_NE(size, 0u) << "the tool has no version resource";
  std::vector<unsigned char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(tool.c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  for (const auto& [most, least] :
       {std::pair{fixed->dwFileVersionMS, fixed->dwFileVersionLS},
        std::pair{fixed->dwProductVersionMS, fixed->dwProductVersionLS}}) {
    EXPECT_EQ(std::to_string(HIWORD(most)) + "." + std::to_string(LOWORD(most)) + "." +
                  std::to_string(HIWORD(least)),
              version);
    EXPECT_EQ(LOWORD(least), 0);
  }

  for (const wchar_t* name : {L"\\StringFileInfo\\040904B0\\FileVersion",
                              L"\\StringFileInfo\\040904B0\\ProductVersion"}) {
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), name, reinterpret_cast<void**>(&text), &length))
        << narrow(name);
    EXPECT_EQ(narrow(text), version) << narrow(name);
  }
}

}  // namespace
}  // namespace zorit
