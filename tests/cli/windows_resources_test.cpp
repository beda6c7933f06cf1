// What the Windows executable tells the system about itself before it runs: its manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The resource `id` of type `type` in the built tool, as text; empty when it has none.
std::string resource_of_tool(LPCWSTR type, LPCWSTR id) {
  const std::filesystem::path tool = ZORIT_IMPORT_EXE;
  const HMODULE module = ::LoadLibraryExW(tool.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    return {};
  }
  std::string text;
  if (const HRSRC found = ::FindResourceW(module, id, type)) {
    if (const HGLOBAL loaded = ::LoadResource(module, found)) {
      text.assign(static_cast<const char*>(::LockResource(loaded)),
                  ::SizeofResource(module, found));
    }
  }
  ::FreeLibrary(module);
  return text;
}

TEST(windows_executable, its_manifest_asks_for_long_paths_and_no_elevation) {
  // Type 24 is RT_MANIFEST; an executable's own manifest has the ID 1.
  const std::string manifest = resource_of_tool(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  ASSERT_NE(manifest, "");
  for (const char* setting : {
           "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
           "</longPathAware>",
           "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
       }) {
    EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
  }
}

}  // namespace
