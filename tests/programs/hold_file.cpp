// Test tool (Windows): holds a file open as a virus scanner or the search indexer would, then
// lets go.
//   hold_file <file> <all|no-delete> <milliseconds|never>
// "all" shares reading, writing and deletion with others; "no-delete" shares reading and
// writing only. Writes the line "held" to standard output once the file is open, so that a test
// knows when the hold starts; then holds it for the given time, or with "never" until its
// standard input ends. Exits 0, or 1 (with the system's error code on standard error) when the
// file cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: hold_file <file> <all|no-delete> <milliseconds|never>\n", stderr);
    return 2;
  }
  const DWORD share = std::wstring(argv[2]) == L"all"
                          ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                          : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open: error %lu\n", ::GetLastError());
    return 1;
  }
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &written, nullptr);
  if (std::wstring(argv[3]) == L"never") {
    char byte = 0;
    DWORD read = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) != 0 &&
           read != 0) {
    }
  } else {
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
  }
  ::CloseHandle(file);
  return 0;
}
