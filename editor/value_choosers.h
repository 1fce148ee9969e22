#pragma once
// What the value chooser popups compute without a window: their entries,
// the colour cells and the colour numbers they answer, the primitive found
// by a typed prefix, the values a list editor offers and collects, and the
// spin popup's reading of its edit box, its attribute per edit mode and its
// place on the screen.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/attr_row.h"
#include "presentation/graphdict/graph_dict.h"

namespace editor {

// At most this many characters of a simple list's entries are used.
inline constexpr std::size_t kSimpleListTextLimit = 65534;

// The entries of a "|"-separated text; empty entries are skipped.
std::vector<std::string> SplitChooserEntries(const std::string& entries, std::size_t limit = std::string::npos);

// A cell of the colour popup: "no color" (colour -1), then the library's
// colours sorted by name in byte order.
struct ColourCell {
  int colour = -1;  // the index in the library's colour table
  std::string name;
};
inline constexpr int kColourColumns = 3;
inline constexpr int kColourVisibleRows = 10;
std::vector<ColourCell> ColourCells(const GraphDict_t* library);
// The cell the popup opens on: the last colour cell of that exact name, else 0.
int InitialColourCell(const std::vector<ColourCell>& cells, const std::string& name);
// The popup's answer for a cell: the colour's number from 1 (the table
// searched from its end for that name), 0 for "no color".
int ColourResult(const std::vector<ColourCell>& cells, int cell, const GraphDict_t* library);

// The entry sharing the longest prefix with text, compared in lower case;
// the earliest on ties; 0 for an empty text. Texts are NationalText bytes
// (entries: plain ANSI names).
int FindByPrefix(const std::vector<std::string>& names, const std::string& text);

// The values a list editor offers for a row and which of them its list marks.
struct ListOffer {
  std::vector<std::uint16_t> offered;
  std::vector<bool> marked;
};
// Whether the row's offer is restricted to its class's value references (the
// sub-kinds attribute).
bool ListIsClassRestricted(const AttrRow& row);
ListOffer OfferListValues(const AttrRow& row);
// The marked values in offered order: no zeros, no repeats.
std::vector<std::uint16_t> CollectListValues(const ListOffer& offer);

// The spin box's text as a whole number: blanks trimmed, empty is 0; only
// digits after an optional leading "-", and "-" must give a negative number.
std::optional<long long> ReadSpinNumber(const std::string& text);
// The attribute a paper-chart parameter mode spins (0 for other modes) and
// the mode paired with it (0 when none).
int ShiftModeAttribute(int mode);
int PairedShiftMode(int mode);

// Where a spin popup of that size opens: 50 pixels right of and above the
// cursor, kept on the desktop (left, top, right, bottom as pixels).
struct SpinPlace {
  int x = -1, y = -1;
};
SpinPlace PlaceSpinPopup(int cursorX, int cursorY, int width, int height, int left, int top, int right, int bottom);
// The process-wide place of the spin popups; (-1, -1) until one opened.
SpinPlace& RememberedSpinPlace();

}  // namespace editor
