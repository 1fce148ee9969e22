/*
 * Holds the options in one table that starts as a copy of the defaults; setting and reading both
 * go through optionSlot, which rejects unknown numbers.
 */
#include "support/tool/options.h"

#include <array>
#include <cstdint>

namespace {

constexpr int kLastNumbered = 30;
constexpr int kScriptOption = 100;  // stored after the numbered ones
constexpr int kCoordFormatFlag = 0x400;

// Index 0 holds option 100; indices 1 to 30 the numbered options.
constexpr std::array<std::int32_t, kLastNumbered + 1> kDefaults = {
    0,                                  // 100
    2, 1, 420, 1, 1, 0, 0, 1, 1, 4,     // 1-10
    0, 0, 1, 1, 0, 1, 0, 1, 1, 1,       // 11-20
    0, 0, 1, 16, 2, 0, 0, 1, 2, 0,      // 21-30
};

std::array<std::int32_t, kLastNumbered + 1> g_options = kDefaults;

// Null for a number outside the table.
std::int32_t* optionSlot(int number) {
  // Number 0 is not an option, so its slot is free for this one.
  if (number == kScriptOption) return &g_options[0];
  if (number >= 1 && number <= kLastNumbered) return &g_options[number];
  return nullptr;
}

}  // namespace

// For the agency, 65956 is stored as 420.
int Tool_SetOption(int number, int value) {
  std::int32_t* slot = optionSlot(number);
  if (!slot) return 0;
  const std::int32_t previous = *slot;
  *slot = number == TOOL_OPT_AGENCY ? static_cast<std::uint16_t>(value) : value;
  return previous;
}

int Tool_GetOption(int number) {
  const std::int32_t* slot = optionSlot(number);
  if (!slot) return 0;
  // The bit is added on reading only: the default 16 reads as 1040, while Tool_SetOption returns
  // plain 16.
  return number == TOOL_OPT_COORD_FORMAT ? (*slot | kCoordFormatFlag) : *slot;
}
