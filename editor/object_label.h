#pragma once
// The one-line label of a feature object, as every list, tree and dialog of
// the editor shows it. Which parts it has is chosen by label flags.

#include <cstdint>
#include <string>

struct _chart_;

namespace editor {

// Label flag bits, in the order their parts are appended.
inline constexpr std::uint32_t kLabelDictionaryVersion = 0x100;  // "(%d) "
inline constexpr std::uint32_t kLabelRow = 0x400;                // "[%05u] ", "{%05u} " on a paper chart
inline constexpr std::uint32_t kLabelUserValue = 0x1;            // "[FE-%06u] ", else the row
inline constexpr std::uint32_t kLabelAcronym = 0x8;              // class acronym
inline constexpr std::uint32_t kLabelTitle = 0x10;               // class title
inline constexpr std::uint32_t kLabelIdentifier = 0x2;           // feature identifier
inline constexpr std::uint32_t kLabelRecordVersion = 0x80;       // ":%d"
inline constexpr std::uint32_t kLabelGroup = 0x800;              // "TG%d "
inline constexpr std::uint32_t kLabelName = 0x200;               // "<name>"
inline constexpr std::uint32_t kLabelRowFromOne = 0x80000000;    // row numbers count from 1

// The label of the feature at row (a dead row's record as it stands) into
// label, which is emptied first; returns label's text. Texts of the
// dictionary and the engine come through the ANSI code page.
const char16_t* FormatObjectLabel(std::u16string& label, _chart_* chart, std::int32_t row, std::uint32_t flags);

}  // namespace editor
