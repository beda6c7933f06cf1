// Every sentence the disc layer raises as a std::runtime_error, named once: the disc code
// throws them, and tests and the fuzzer's oracle compare failures against the same names.
#pragma once

namespace zorit::disc_messages {

// Opening the image: the operation its file_system_error names.
inline constexpr char open_operation[] = "file_size";

// Reading the image.
inline constexpr char short_read[] = "Short disc read";
inline constexpr char extent_outside_image[] = "Disc extent outside image";

// Opening it: the partition scan.
inline constexpr char damaged_descriptor[] = "Damaged XDVDFS descriptor";
inline constexpr char no_partition[] = "No Xbox game partition found in this image";

// The directory walk.
inline constexpr char invalid_directory_size[] = "Invalid directory size";
inline constexpr char directory_cycle[] = "Directory cycle or alias";
inline constexpr char node_cycle[] = "Directory node cycle";
inline constexpr char invalid_node[] = "Invalid directory node";
inline constexpr char invalid_entry_length[] = "Invalid entry length";
inline constexpr char path_too_long[] = "Disc entry path too long";
inline constexpr char duplicate_entry[] = "Duplicate disc entry";
inline constexpr char too_many_entries[] = "Disc contains too many entries";
inline constexpr char entry_outside_image[] = "Disc entry outside image";

// A Games on Demand container in place of an image: any block, hash or file of it that fails
// its proof, and a layout other than the one converters write.
inline constexpr char god_damaged[] = "Damaged Games on Demand container";
inline constexpr char god_unsupported[] = "Unsupported Games on Demand container layout";

// The name rules, in the order they are applied.
inline constexpr char invalid_name[] = "Invalid disc entry name";
inline constexpr char unsafe_name[] = "Unsafe disc entry name";
inline constexpr char reserved_name[] = "Reserved disc entry name";

}  // namespace zorit::disc_messages
