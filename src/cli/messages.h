// Every line the command-line front end prints of its own (the help and version texts are in
// about.h), and the names its file-system errors carry. The front end prints them from here and
// the tests compare against them, so each is written once. Each is printed followed by a line
// feed, unless it says otherwise.
#pragma once

namespace zorit::cli_messages {

inline constexpr const char* usage =
    "Usage: zorit_import inspect <disc.iso|game-folder|default.xex> | import <disc.iso> "
    "<new-output-folder>";

// Results on standard output. The file count is followed by the number of files.
inline constexpr const char* file_count = "XDVDFS files: ";
inline constexpr const char* executable_verified = "Matching Zorit executable verified";
inline constexpr const char* import_complete = "Disc import and executable verification complete";

// On a terminal, in the progress line's place, while the complete import cannot take the
// destination's name yet because another program (a virus scanner, the search indexer, a sync
// client) holds a file inside it open. Not followed by a line feed; erased before the result.
inline constexpr const char* waiting_for_holder =
    "Waiting for another program to close a file in the new folder (at most a minute)";

// A disc image or container dropped on the executable (its only argument, in a console window
// of its own) is inspected, then offered for import: `<import_into><folder>` and `offer_import`,
// or `offer_again` after a refusal; the player's line is read on the line below. After the result
// line, `<files_are_in><folder>`.
inline constexpr const char* import_into = "Import into: ";
inline constexpr const char* offer_import =
    "Press Enter to import, type another folder, or close this window.";
inline constexpr const char* offer_again =
    "Type another folder and press Enter, or close this window.";
inline constexpr const char* files_are_in = "The game's files are in: ";

// Started from Explorer with nothing dropped on it: these lines (each with its line feed), a
// blank line, then the help.
inline constexpr const char* nothing_dropped =
    "zorit_import imports the Zorit disc into a folder on this PC.\n"
    "To import it, drop the disc image (or a Games on Demand container) on zorit_import.exe.\n"
    "To check a game folder's files, drop the folder (or its default.xex) on zorit_import.exe.\n";

// A result that cannot be written: `write: <system text>: "<standard output>"`.
inline constexpr const char* write_operation = "write";
inline constexpr const char* standard_output_name = "<standard output>";
// The status query of the path that `inspect` was given.
inline constexpr const char* status_operation = "status";

}  // namespace zorit::cli_messages
