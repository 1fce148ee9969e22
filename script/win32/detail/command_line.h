#pragma once
// Command lines as the original platform split them: the program name up to
// the first blank or tab (or between double quotes), then arguments separated
// by blanks and tabs, where double quotes group, "" inside quotes is one
// quote, and backslashes count only before a quote (2n of them give n and the
// quote groups, 2n + 1 give n and a literal quote).

#include <string>
#include <string_view>
#include <vector>

namespace script::win32::detail {

std::vector<std::string> splitCommandLine(std::string_view line);

}  // namespace script::win32::detail
