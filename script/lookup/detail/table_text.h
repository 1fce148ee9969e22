#pragma once
// Small text helpers shared by the reader and the writer of rule tables.

#include <string>
#include <string_view>

namespace script::lookup::detail {

// Throws kwxException "[line] message" + text: message names the fault and
// ends in CR LF, text is the offending line, condition or instruction.
[[noreturn]] void failTable(int line, std::string_view message, std::string_view text);

std::string upperCased(std::string_view text);
std::string lowerCased(std::string_view text);

}  // namespace script::lookup::detail
