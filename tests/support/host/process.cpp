#include <iomanip>

#include "support/host/process.h"

namespace zorit::test {
namespace {

// Control characters and line ends shown as escapes, so that "\r\n" is told from "\n".
void print_quoted(const std::string& text, std::ostream& os) {
  os << '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      os << "\\n";
    } else if (c == '\r') {
      os << "\\r";
    } else if (c == '"' || c == '\\') {
      os << '\\' << c;
    } else if (byte < 0x20 || byte == 0x7F) {
      os << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int{byte} << std::dec;
    } else {
      os << c;
    }
  }
  os << '"';
}

}  // namespace

void PrintTo(const process_result& result, std::ostream* os) {
  *os << "{exit " << result.exit_code << ", out ";
  print_quoted(result.out, *os);
  *os << ", err ";
  print_quoted(result.err, *os);
  *os << '}';
}

}  // namespace zorit::test
