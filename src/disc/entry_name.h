// The rules a disc entry name must meet before it may become a path component: one plain,
// printable component that is no device name. check_entry_name raises the first rule's
// message that the name breaks: "Invalid disc entry name", "Unsafe disc entry name" or
// "Reserved disc entry name".
#pragma once

#include <string_view>

namespace zorit {

void check_entry_name(std::string_view name);

}  // namespace zorit
