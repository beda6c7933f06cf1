// What the tool's texts need from the system it runs on: the system's text for an error code and
// the narrow form of a path. Kept here, below every layer, so that the tool's exception
// (file_system_error.h) and any layer can use them; system_text_posix.cpp and
// system_text_windows.cpp define them for each system.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace zorit {

// The system's text for an error code, trailing white space removed (UTF-8 on Windows).
std::string system_error_text(const std::error_code& code);

// A path as the tool's text carries it: its bytes unchanged on POSIX; UTF-8 on Windows, converted
// for the console or the ANSI code page only where it leaves the process.
std::string narrow_path(const std::filesystem::path& path);

}  // namespace zorit
