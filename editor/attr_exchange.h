#pragma once
// The attribute exchange file "~copypaste": the checked values of one
// object's attribute sheet, to be pasted into another object's. Text with
// CR LF line ends: the class code ("%d", 0 from the batch editor), then one
// "code:value" line per attribute. Type 8 values travel as "\uXXXX" per
// UTF-16 unit so that any character survives; "<empty>" is a null value.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "editor/attr_row.h"

namespace editor {

inline constexpr const char* kExchangeFileName = "~copypaste";

// Where the file lies: beside the program (its writable data folder).
std::filesystem::path ExchangeFilePath();

// The file's text for the rows, written from the last row to the first:
// unchecked rows, absent attributes and the codes 1681 and 1688 are left out.
std::string FormatExchangeText(std::uint32_t classCode, const std::vector<AttrRow>& rows);

// Applies the file's text to the rows, from the last to the first (only the
// checked ones when checkedOnly). A row whose code has no line, or an empty
// value, loses its attribute when only checked rows are pasted; a value the
// dictionary refuses leaves the row as it was. Changed rows are marked
// modified and checked. Text without CR LF changes nothing; only lines ended
// by CR LF are read.
void PasteExchangeText(std::string_view text, std::vector<AttrRow>& rows, bool checkedOnly);

// Writes the file; a failure is shown as a file error and gives false.
bool CopyAttributesToFile(std::uint32_t classCode, const std::vector<AttrRow>& rows);
// Reads the file and pastes it; a file that cannot be read changes nothing
// and shows nothing.
void PasteAttributesFromFile(std::vector<AttrRow>& rows, bool checkedOnly);

}  // namespace editor
