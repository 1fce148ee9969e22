#pragma once
// What the object attribute sheet offers for each attribute and what a
// chooser's answer does to the row. The popups only return numbers (or a
// list, a name, a path); turning those into stored values is here, so that
// it needs no widget.

#include <cstdint>
#include <string>
#include <vector>

#include "codes/paperchart_codes.h"
#include "editor/attr_row.h"

namespace editor {

// Dictionary keys known by their hashes: a text attribute with the first
// gets a chooser button; the second marks an attribute as a colour name.
inline constexpr std::uint32_t kAttrKeyTextChooser = 0x7E4F313F;
inline constexpr std::uint32_t kAttrKeyColourName = 0xB5EDBE75;

// A feature's drawing priority, and the factor of its line widths.
inline constexpr std::int16_t kAttrPriority = paper_chart::kAttrClassNumberOrDrawingPriority;
inline constexpr std::int16_t kAttrLineWidthScale = paper_chart::kAttrLineWidth;

inline constexpr const char* kNoValueEntry = "[ no value ]";

// True when the row's value occupies only column 0 and column 1 shows a
// chooser button.
bool AttrHasButton(int type, int code, std::uint32_t classCode, bool hasTextChooserKey, bool hasColourKey);
// The button rule for a row of the dictionary.
bool AttrRowHasButton(const AttrRow& row, std::uint32_t classCode);
// Types whose value is chosen only (no edit window).
bool AttrIsChosenOnly(int type);

// The popup a click, double click or Enter opens on a cell.
enum class AttrChooser {
  None,
  ToggleCheck,     // column 2
  MirrorList,      // 1678 outside hidden cells: the value or "[ no value ]"
  ListEditor,      // types 2 and 22
  Enumeration,     // types 1 and 14
  NumberList,      // the number lists below
  // 1655 by the class: graphic-library symbols, line or area styles, the
  // other paper charts (inset references), or a file (images, documents).
  SymbolPrimitive,
  LinePrimitive,
  AreaPrimitive,
  InsetChart,
  FilePath,
  FontName,        // 1670: the graphic library's text list
  Colour,          // colour-name attributes and 1656
  TextPopup,       // other type 8 values
};
AttrChooser ChooserFor(const AttrRow& row, int code, int column, std::uint32_t classCode);

// A number chooser: its entries ("|"-separated) and its width in pixels.
struct NumberChooserList {
  std::string entries;
  int width = 0;
};
// False when the code has no number chooser.
bool NumberChooserFor(int code, std::uint32_t classCode, NumberChooserList& out);
// Applies entry choice (from 1; 0 cancelled) of the code's number chooser
// to the row: true when the row changed (it is then marked modified).
bool ApplyNumberChoice(AttrRow& row, int code, std::uint32_t classCode, int choice);

// The enumeration chooser's entries: the value names each followed by "|",
// then "[ no value ]".
std::string EnumerationEntries(const AttrRow& row);
// Result n from 1 of the enumeration chooser (0 cancelled; the last entry
// is "no value"): true when the row changed.
bool ApplyEnumerationChoice(AttrRow& row, int choice);
// The mirror chooser's two entries, and its result (1 the value, 2 none).
std::string MirrorEntries(const AttrRow& row);
bool ApplyMirrorChoice(AttrRow& row, int choice);
// The list editor's result: true when it differs from the row's list.
bool ApplyListChoice(AttrRow& row, const std::vector<std::uint16_t>& values);
// A chosen name, file or colour: stored when it differs from the row's text
// (compared without letter case when asked); an empty text makes the
// attribute absent. True when the row changed.
bool ApplyChosenText(AttrRow& row, const std::string& chosen, bool ignoreCase = false);

// A path chosen for a file attribute, relative to the chart's folder when it
// lies in it (compared without letter case).
std::string PathRelativeToChart(const std::string& chosen, const std::string& chartFile);
// The file dialog's filter for the file of a class; its chosen index is
// remembered for the process.
const char* AttrFileFilter(std::uint32_t classCode);
int& AttrFileFilterIndex();

}  // namespace editor
