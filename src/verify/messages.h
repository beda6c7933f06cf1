// Every sentence the executable checks raise, and the operation name of their status errors.
// The checks raise them from here and the tests compare against them, so each is written once.
#pragma once

namespace zorit::verify_messages {

// A disc image.
inline constexpr const char* no_executable_in_image = "The selected image has no default.xex";
inline constexpr const char* unsupported_disc =
    "Unsupported disc revision. This release requires the USA/Europe executable version "
    "0.0.0.3.";

// A game folder.
inline constexpr const char* executable_required =
    "A matching default.xex is required (USA/Europe disc, version 0.0.0.3)";
inline constexpr const char* cannot_read_executable = "Cannot read default.xex";
inline constexpr const char* unsupported_executable =
    "Unsupported executable revision. This release requires the USA/Europe version 0.0.0.3.";
inline constexpr const char* data_folder_missing =
    "The game data folder is missing beside default.xex";

// The accepted disc's file lists. Each is followed by `: "<path>"`: a disc path for the first,
// a path relative to the game folder for the second, with the platform's separators.
inline constexpr const char* disc_files_differ = "Disc files do not match the accepted disc";
inline constexpr const char* game_file_differs = "Game file does not match the accepted disc";

// The operations named by a failed query of a game folder's entries.
inline constexpr const char* status_operation = "status";
inline constexpr const char* file_size_operation = "file_size";
// A listed game file that cannot be read.
inline constexpr const char* read_operation = "read";

}  // namespace zorit::verify_messages
