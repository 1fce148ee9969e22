#pragma once
// The system's case mapping of one UTF-16 unit: Unicode's simple upper and
// lower case mapping (the C library's tables of the C.UTF-8 locale), the same
// whatever locale the process runs in. Surrogates and units whose mapping
// lies outside the basic plane stay as they are.

namespace platform::win {

char16_t upperCaseUnit(char16_t unit);
char16_t lowerCaseUnit(char16_t unit);

}  // namespace platform::win
