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

// A disc image dropped on the executable (its only argument, in a console window of its own)
// is inspected, then this line shows how to import it:
// `<import_hint_start>"<the image's path>"<import_hint_end>`.
inline constexpr const char* import_hint_start = "To import this disc: zorit_import import ";
inline constexpr const char* import_hint_end = " <new-output-folder>";

// A result that cannot be written: `write: <system text>: "<standard output>"`.
inline constexpr const char* write_operation = "write";
inline constexpr const char* standard_output_name = "<standard output>";
// The status query of the path that `inspect` was given.
inline constexpr const char* status_operation = "status";

}  // namespace zorit::cli_messages
