// Every sentence the import raises, and the operation names that its file-system errors carry
// (`<operation>: <system text>: "<path>"`). The import raises them from here and the tests
// compare against them, so each is written once.
#pragma once

namespace zorit::import_messages {

// The destination as typed, refused before anything is opened; the refusals of its form are
// followed by `: "<path as typed>"`.
inline constexpr const char* destination_empty = "Import destination must not be empty";
inline constexpr const char* device_path = "Import destination must not be a device path";
inline constexpr const char* forbidden_character =
    "Import destination names must not contain characters Windows does not allow";
inline constexpr const char* reserved_name =
    "Import destination must not use a reserved device name";
inline constexpr const char* trailing_dot_or_space =
    "Import destination names must not end in a dot or a space";
inline constexpr const char* name_too_long = "Import destination name is too long for its volume";

// The destination on disk.
inline constexpr const char* links_refused =
    "Import destination must not contain symbolic links or junctions";
inline constexpr const char* cloud_folder_refused =
    "Import destination must not be inside a cloud-synced folder";
inline constexpr const char* destination_exists = "Import destination already exists";
inline constexpr const char* cannot_create_destination = "Cannot create import destination";
inline constexpr const char* file_exists = "Import file already exists";
// Followed by `: "<folder>"`: the folder an import made, or the stale one it repaired, holds
// entries no import makes (or another owner's), which stay there with it.
inline constexpr const char* foreign_entries =
    "Import folder holds files that zorit_import did not make; they were left in place";
// Followed by `: "<folder>"`: the unfinished folder this import needs is another destination's
// (a long destination name's shortened one can equal a short name's).
inline constexpr const char* unfinished_of_another_destination =
    "The unfinished import folder this import needs belongs to another destination";
// The destination's path led elsewhere once the folder made had the destination's name: a folder
// on its path was moved or replaced.
inline constexpr const char* moved_away = "Import destination was moved during the import";
// The operation of the file-system error raised when one component of the destination's path
// cannot be examined.
inline constexpr const char* cannot_inspect = "Cannot inspect import destination";

// `inspect` of a folder that an import has not finished (it holds the import's marker).
inline constexpr const char* unfinished_import =
    "This folder is an unfinished import; import the disc again to the same destination";

// The copy.
inline constexpr const char* not_enough_space =
    "Not enough free space to import the disc (about 5.8 GB required)";
inline constexpr const char* cancelled = "Disc import cancelled";
inline constexpr const char* copy_failed = "Disc copy failed";
inline constexpr const char* cannot_finish_file = "Cannot finish writing imported file";
// The new folder could not be given the destination's name, within the time the import waits,
// because another program (a virus scanner, the search indexer, a sync client) kept a file
// inside it open.
inline constexpr const char* held_by_another_program =
    "Another program keeps files of the import open";
// Followed by `: "<disc path>"`, with the platform's separators.
inline constexpr const char* imported_file_differs =
    "Imported file does not match the accepted disc";

// Operations named by the import's file-system errors.
inline constexpr const char* create_directories_operation = "create_directories";
inline constexpr const char* create_directory_operation = "create_directory";
inline constexpr const char* remove_all_operation = "remove_all";
inline constexpr const char* resolve_operation = "weakly_canonical";
inline constexpr const char* exists_operation = "exists";
inline constexpr const char* absolute_operation = "absolute";
inline constexpr const char* space_operation = "space";

}  // namespace zorit::import_messages
