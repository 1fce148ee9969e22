#pragma once
// The S-57 message table: every code the S-57, DX90 and ISO 8211 routines
// report, with its kind and text. The texts are printed to users and matched
// by their tools, so they stay exactly as they are, misspellings included.

#include <span>

namespace s57log::detail {

enum MessageKind : int { kWarning = 0, kError = 1 };

struct MessageRow {
  int code;
  MessageKind kind;
  const char* text;
};

inline constexpr int kUnknownCode = -1;

// All rows in code order; the last is {-1, error, "Unknown Error"}.
std::span<const MessageRow> messageTable();
// The row of a code, or the "Unknown Error" row.
const MessageRow& findMessage(int code);
// True for the error codes that leave what was read as the file holds it:
// findings about packaging, naming and limits, and fields passed over where
// they carry nothing.
bool leavesDataWhole(int code);

}  // namespace s57log::detail
