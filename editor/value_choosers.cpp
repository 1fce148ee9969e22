// The value choosers' computations.

#include "editor/value_choosers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "codes/city_plan_codes.h"
#include "platform/win/case_map.h"
#include "platform/win/codepage.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"

namespace editor {
namespace {

// Works on plain strings, vectors and dictionary lookups; the one thing kept between calls is the
// place held by RememberedSpinPlace. Colours make a round trip by name: ColourCells builds the
// sorted cells, InitialColourCell finds a start among them, and ColourResult turns a cell back
// into a library number, so it needs the cells and the library they came from. List values go from
// OfferListValues, as an offer with marks, to CollectListValues, which reads the marks back.
// FindByPrefix has both sides turned into lower-case UTF-16 first, because typed text and names
// arrive in different encodings.
std::u16string lowerWide(const std::string& text, bool national) {
  std::u16string wide;
  if (national) {
    // With the zero of c_str the text ends in three zero bytes, so a reader taking two bytes at a
    // time meets a whole zero unit whether the length is odd or even.
    const std::string terminated = text + std::string(2, '\0');
    if (char16_t* units = Tool_NationalToWide(terminated.c_str(), nullptr, 0)) {
      wide = units;
      // The assignment above has copied the units, so the buffer can go back to the heap; a null
      // result skips both and leaves the text empty.
      Tool_HeapFree(Tool_ProcessHeap(), units);
    }
  } else {
    wide = platform::win::toUtf16(text, platform::win::ansiCodePage());
  }
  for (char16_t& unit : wide) unit = platform::win::lowerCaseUnit(unit);
  return wide;
}

std::string colourName(int index, const GraphDict_t* library) {
  const DictNode* node = GraphDict_GetColour(index, library);
  return node && node->name ? node->name : "";
}

}  // namespace

std::vector<std::string> SplitChooserEntries(const std::string& entries, std::size_t limit) {
  // The cut comes before the splitting, so an entry that crosses the limit is shortened, not
  // dropped.
  const std::string used = entries.substr(0, std::min(limit, entries.size()));
  std::vector<std::string> found;
  std::size_t start = 0;
  // For "a||b" the pieces are 0 to 1, an empty one at 2, and 3 to 4; start then becomes 5, past
  // the size of 4, which ends the loop.
  while (start <= used.size()) {
    std::size_t end = used.find('|', start);
    if (end == std::string::npos) end = used.size();
    if (end > start) found.push_back(used.substr(start, end - start));
    start = end + 1;
  }
  return found;
}

std::vector<ColourCell> ColourCells(const GraphDict_t* library) {
  std::vector<ColourCell> cells;
  const int count = std::max(0, GraphDict_GetColourCount(library));
  for (int i = 0; i < count; ++i) cells.push_back({i, colourName(i, library)});
  // The sort is stable, so colours of equal name stay in library order.
  std::stable_sort(cells.begin(), cells.end(), [](const ColourCell& a, const ColourCell& b) {
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  // Inserted after sorting so that "no color" stays cell 0, the index both functions below treat
  // as no colour.
  cells.insert(cells.begin(), ColourCell{});
  return cells;
}

int InitialColourCell(const std::vector<ColourCell>& cells, const std::string& name) {
  for (int cell = static_cast<int>(cells.size()) - 1; cell >= 1; --cell) {
    if (cells[static_cast<std::size_t>(cell)].name == name) return cell;
  }
  return 0;
}

int ColourResult(const std::vector<ColourCell>& cells, int cell, const GraphDict_t* library) {
  if (cell <= 0 || cell >= static_cast<int>(cells.size())) return 0;
  const std::string& name = cells[static_cast<std::size_t>(cell)].name;
  // The search goes by name, not by the cell's own index: if indexes 2 and 5 share a name, either
  // cell answers 6.
  for (int i = GraphDict_GetColourCount(library) - 1; i >= 0; --i) {
    if (colourName(i, library) == name) return i + 1;
  }
  return 0;
}

int FindByPrefix(const std::vector<std::string>& names, const std::string& text) {
  if (text.empty() || names.empty()) return 0;
  const std::u16string typed = lowerWide(text, true);
  int best = 0;
  std::size_t longest = 0;
  for (int i = static_cast<int>(names.size()) - 1; i >= 0; --i) {
    const std::u16string name = lowerWide(names[static_cast<std::size_t>(i)], false);
    std::size_t common = 0;
    while (common < name.size() && common < typed.size() && name[common] == typed[common]) ++common;
    // Going down with >= lets an earlier entry win a tie. For "al" in Alpha, Alto, Beta the best
    // goes 2, 1, 0; if nothing matches, the first entry is the answer too.
    if (common >= longest) {
      longest = common;
      best = i;
    }
  }
  return best;
}

// A sub-kinds row without a class item, or whose class has no references, is offered the full
// value list instead.
bool ListIsClassRestricted(const AttrRow& row) {
  return row.Code() == city_plan::kAttrSubKinds && row.classItem >= 0 &&
         Dict_GetListCount(DICT_KEY_VALUE_REFS, row.classItem, row.dictionary) > 0;
}

ListOffer OfferListValues(const AttrRow& row) {
  ListOffer offer;
  const int count = std::max(0, Dict_GetListCount(DICT_KEY_VALUES, row.attrItem, row.dictionary));
  const bool restricted = ListIsClassRestricted(row);
  if (restricted) {
    const int refs = Dict_GetListCount(DICT_KEY_VALUE_REFS, row.classItem, row.dictionary);
    for (int i = 0; i < refs; ++i) offer.offered.push_back(Dict_GetItemValueRef(i, row.classItem, row.dictionary));
  } else {
    // Value v lands at index v - 1, which the unrestricted marking below relies on.
    for (int value = 1; value <= count; ++value) offer.offered.push_back(static_cast<std::uint16_t>(value));
  }
  offer.marked.assign(offer.offered.size(), false);
  for (const std::uint16_t element : row.listValues) {
    // Checked for both kinds of offer; in the unrestricted one it also keeps the index element - 1
    // inside marked.
    if (element == 0 || element > count) continue;
    if (restricted) {
      // If the class refers to a value twice, the last place is marked. An element the class does
      // not offer gets no mark, so CollectListValues will not return it.
      for (std::size_t i = offer.offered.size(); i-- > 0;) {
        if (offer.offered[i] == element) {
          offer.marked[i] = true;
          break;
        }
      }
    } else {
      offer.marked[element - 1u] = true;
    }
  }
  return offer;
}

std::vector<std::uint16_t> CollectListValues(const ListOffer& offer) {
  std::vector<std::uint16_t> values;
  for (std::size_t i = 0; i < offer.offered.size(); ++i) {
    if (offer.marked[i] && offer.offered[i] != 0 &&
        std::find(values.begin(), values.end(), offer.offered[i]) == values.end()) {
      values.push_back(offer.offered[i]);
    }
  }
  return values;
}

std::optional<long long> ReadSpinNumber(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return 0;
  const std::string trimmed = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  const bool negative = trimmed[0] == '-';
  if (!negative && !std::isdigit(static_cast<unsigned char>(trimmed[0]))) return std::nullopt;
  if (negative && trimmed.size() == 1) return std::nullopt;
  long long value = 0;
  for (std::size_t i = negative ? 1 : 0; i < trimmed.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(trimmed[i]))) return std::nullopt;
    // Capping at 2^40 after each digit keeps the next value * 10 + 9 far inside long long, however
    // many digits are typed.
    value = std::min(value * 10 + (trimmed[i] - '0'), 1LL << 40);
  }
  if (negative) {
    // Refuses "-0" and "-000", which are not negative numbers.
    if (value == 0) return std::nullopt;
    value = -value;
  }
  return value;
}

int ShiftModeAttribute(int mode) {
  switch (mode) {
    case 570: return 1658;
    case 571: return 1659;
    case 572: return 1664;
    case 573: return 1665;
    case 574: return 1662;
    case 575: return 1663;
    case 578: return 1677;
    case 581: return 1653;
    default: return 0;
  }
}

// Pairs are mutual, so applying this twice gives the mode back. Modes 578 and 581 have an
// attribute above but no partner here.
int PairedShiftMode(int mode) {
  switch (mode) {
    case 570: return 571;
    case 571: return 570;
    case 572: return 573;
    case 573: return 572;
    case 574: return 575;
    case 575: return 574;
    default: return 0;
  }
}

SpinPlace PlaceSpinPopup(int cursorX, int cursorY, int width, int height, int left, int top, int right,
                         int bottom) {
  (void)top;
  SpinPlace place;
  place.x = cursorX + 50;
  // With right 1920, width 100 and the cursor at 1800, 1850 + 100 passes 1919, so the popup flips
  // to the cursor's left at 1650.
  if (place.x + width > right - 1) place.x = cursorX - width - 50;
  if (place.x < left + 1) place.x = 0;
  place.y = cursorY - 50;
  if (place.y + height > bottom - 1) place.y = bottom - height - 1;
  return place;
}

SpinPlace& RememberedSpinPlace() {
  static SpinPlace place;
  return place;
}

}  // namespace editor
