// The object attribute sheet's choosers without their popups: which one a
// cell opens and what its answer stores.

#include "editor/attr_choosers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"

namespace editor {
namespace {

struct NumberTable {
  std::vector<int> codes;
  const char* entries;
  int width;
};

// The order is tied to kFixed and kSteps in ApplyNumberChoice, which are indexed by entry
// position. Entries 1 to 4 are absolute angles, 5 to 9 are turns added to the present one.
const char* const kAngleEntries = "0|90|180|270|+30|+45|+60|+90|+180";
// These entries are parsed as text by steppedResult, so the "no value" spelling must stay equal to
// the one it compares with.
const char* const kOffsetEntries = "-500|-300|-100|-50|-30|-10|no value|+10|+30|+50|+100|+300|+500";
const char* const kSmallOffsetEntries = "-50|-30|-10|no value|+10|+30|+50";
// Only the position of an entry counts here: kScales in ApplyNumberChoice holds the factors in the
// same order.
const char* const kScaleEntries = "0.25  (25%)|0.5  (50%)|0.75  (75%)|1  (100%)|1.5  (150%)|2  (200%)|3  (300%)";

bool contains(std::initializer_list<int> codes, int code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// A negative count from the dictionary is taken as no values, which keeps "no value" at entry 1 in
// that case.
int valueCount(const AttrRow& row) {
  return std::max(0, Dict_GetListCount(DICT_KEY_VALUES, row.attrItem, row.dictionary));
}

int enumNumber(const AttrRow& row) {
  // Type 14 holds two bytes, low byte first: 2C 01 is 300. The other types use one byte.
  return row.Type() == 14 ? row.value[0] | row.value[1] << 8 : row.value[0];
}

void storeEnumNumber(AttrRow& row, int number) {
  // With the low byte first, a one-byte type finds its whole number in the first byte.
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8)};
  row.SetValue(bytes);
}

// Stores a chosen number in the row's own type.
void storeNumber(AttrRow& row, double number) {
  // The buffer is eight bytes for any type, enough for a double and for the widest integer written
  // below.
  std::uint8_t bytes[8] = {};
  const int type = row.Type();
  if (type == 3 || type == 11) {
    std::memcpy(bytes, &number, sizeof number);
  } else {
    // The clamp covers both signed and unsigned 32-bit values and keeps the rounded number within
    // what llround can return.
    const auto whole = static_cast<std::int64_t>(std::llround(std::clamp(number, -2147483648.0, 4294967295.0)));
    // Low byte first and sign-extended, so the leading bytes are right for any narrower width: -30
    // gives E2 FF FF and so on, which reads as -30 in one, two or four bytes.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(whole) >> (8 * i));
  }
  row.SetValue(bytes);
}

// The number of entry choice (from 1) of a list of signed steps around the
// "no value" entry: base + step, or 0 for "no value".
double steppedResult(const char* entries, int choice, double base) {
  std::string list = entries;
  std::size_t start = 0;
  // Each step moves just past the next separator. The choice must lie within the list, which the
  // caller checks: past the last entry find fails and start would wrap back to 0.
  for (int i = 1; i < choice; ++i) start = list.find('|', start) + 1;
  // For the last entry find gives npos, and the resulting huge length simply takes the rest of the
  // string.
  const std::string entry = list.substr(start, list.find('|', start) - start);
  if (entry == "no value") return 0;
  // stod accepts the leading plus sign. In kOffsetEntries choice 8 is "+10", so a base of 20 gives
  // 30.
  return base + std::stod(entry);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes must match first, because std::equal reads as many characters of b as a has. The
  // casts matter too: tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int entryCount(const std::string& entries) { return static_cast<int>(std::count(entries.begin(), entries.end(), '|')) + 1; }

}  // namespace

bool AttrIsChosenOnly(int type) { return type == 1 || type == 2 || type == 14 || type == 22; }

bool AttrHasButton(int type, int code, std::uint32_t classCode, bool hasTextChooserKey, bool hasColourKey) {
  if (AttrIsChosenOnly(type)) return true;
  // Text attributes are decided completely in this branch and do not reach the list of numeric
  // codes below.
  if (type == 8) {
    return hasTextChooserKey || hasColourKey || code == paper_chart::kAttrColour ||
           code == paper_chart::kAttrFontName ||
           (code == paper_chart::kAttrDrawingStyle && classCode != paper_chart::kClassHiddenCellObject);
  }
  return contains({117, 1658, 1659, 1660, 1661, 1662, 1663, 1664, 1665, 1672, 1673, 1674, 1677, 1679, 1680}, code);
}

bool AttrRowHasButton(const AttrRow& row, std::uint32_t classCode) {
  return AttrHasButton(row.Type(), row.Code(), classCode,
                       Dict_ItemHasKey(kAttrKeyTextChooser, row.attrItem, row.dictionary),
                       Dict_ItemHasKey(kAttrKeyColourName, row.attrItem, row.dictionary));
}

// The tests run from the special to the general, and their order is part of the rule. Mirror, list
// and enumeration cells open from any column but 2; the remaining choosers open only from column
// 1.
AttrChooser ChooserFor(const AttrRow& row, int code, int column, std::uint32_t classCode) {
  if (row.readOnly) return AttrChooser::None;
  if (column == 2) return AttrChooser::ToggleCheck;
  const int type = row.Type();
  // Must come before the type tests, or a mirror flag stored as an enumeration would open the
  // plain enumeration chooser.
  if (code == paper_chart::kAttrMirrorFlagOfSymbol && classCode != paper_chart::kClassHiddenCellObject)
    return AttrChooser::MirrorList;
  if (type == 2 || type == 22) return AttrChooser::ListEditor;
  if (type == 1 || type == 14) return AttrChooser::Enumeration;
  if (column != 1) return AttrChooser::None;
  // Filled only because the call needs a target; what counts here is whether a list exists.
  NumberChooserList numbers;
  if (NumberChooserFor(code, classCode, numbers)) return AttrChooser::NumberList;
  // Each case returns, so a drawing style does not fall through to the colour or text choosers,
  // whatever its dictionary type.
  if (code == paper_chart::kAttrDrawingStyle) {
    switch (classCode) {
      case 1651: return AttrChooser::SymbolPrimitive;
      case 1652:
      case 1656:
      case 1657: return AttrChooser::LinePrimitive;
      case 1653: return AttrChooser::AreaPrimitive;
      case paper_chart::kClassInsetChartReference: return AttrChooser::InsetChart;
      case paper_chart::kClassImage:
      case paper_chart::kClassExternalObject: return AttrChooser::FilePath;
      default: return AttrChooser::None;
    }
  }
  if (code == paper_chart::kAttrFontName) return AttrChooser::FontName;
  if (code == paper_chart::kAttrColour || Dict_ItemHasKey(kAttrKeyColourName, row.attrItem, row.dictionary)) {
    return AttrChooser::Colour;
  }
  // Left until last, since font names, colours and file paths may be type 8 values too and need
  // their own choosers.
  if (type == 8) return AttrChooser::TextPopup;
  return AttrChooser::None;
}

// On false, out keeps its former content. Any change to a list here must be matched in
// ApplyNumberChoice, which maps positions to numbers.
bool NumberChooserFor(int code, std::uint32_t classCode, NumberChooserList& out) {
  if (contains({117, 1672, 1673}, code)) {
    out = {kAngleEntries, 50};
  } else if (code == kAttrPriority) {
    out = {"1|2|3|4|5|6|7|8|9", 50};
  } else if (contains({1658, 1659, 1662, 1663, 1664, 1665, 1685}, code)) {
    out = {kOffsetEntries, 100};
  } else if (code == 1660) {
    // The width also tells the two lists apart: ApplyNumberChoice takes 150 to mean the millimetre
    // entries.
    out = classCode == 1658 || classCode == 1662 ? NumberChooserList{"5000 (50 mm)|10000 (100 mm)|15000 (150 mm)", 150}
                                                 : NumberChooserList{"10|15|20|50|100|120", 50};
  } else if (code == 1661) {
    out = {"5|6|7|8|9|10|11|12|14|16|18", 50};
  } else if (code == kAttrLineWidthScale) {
    out = {kScaleEntries, 100};
  } else if (code == 1677) {
    out = {"-45|-30|-20|-10|0|+10|+20|+30|+45", 50};
  } else if (code == 1679 || code == 1680) {
    out = {kSmallOffsetEntries, 100};
  } else {
    return false;
  }
  return true;
}

bool ApplyNumberChoice(AttrRow& row, int code, std::uint32_t classCode, int choice) {
  NumberChooserList list;
  // Rejects a cancelled popup (0) and positions past the end, so the array lookups below stay in
  // bounds.
  if (!NumberChooserFor(code, classCode, list) || choice < 1 || choice > entryCount(list.entries)) return false;
  const double base = row.NumberValue();
  if (code == kAttrPriority) {
    // Entries 1 to 9 are their own values, so the choice is compared and stored directly.
    if (static_cast<std::int32_t>(base) == choice) return false;
    storeNumber(row, choice);
    row.modified = 1;
    return true;
  }
  double result = 0;
  if (contains({117, 1672, 1673}, code)) {
    static const double kFixed[] = {0, 90, 180, 270};
    static const double kSteps[] = {30, 45, 60, 90, 180};
    // A turn is added to the present angle and wrapped at 360: from 350, choice 6 (+45) gives 395,
    // stored as 35.
    result = choice <= 4 ? kFixed[choice - 1] : std::fmod(base + kSteps[choice - 5], 360.0);
  } else if (code == 1660) {
    static const double kWide[] = {5000, 10000, 15000};
    static const double kNarrow[] = {10, 15, 20, 50, 100, 120};
    result = list.width == 150 ? kWide[choice - 1] : kNarrow[choice - 1];
  } else if (code == 1661) {
    static const double kSizes[] = {5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 18};
    result = kSizes[choice - 1];
  } else if (code == kAttrLineWidthScale) {
    static const double kScales[] = {0.25, 0.5, 0.75, 1, 1.5, 2, 3};
    result = kScales[choice - 1];
  } else if (code == 1677) {
    static const double kCells[] = {-45, -30, -20, -10, 0, 10, 20, 30, 45};
    result = kCells[choice - 1];
  } else {
    result = steppedResult(list.entries.c_str(), choice, base);
  }
  // Choosing the number the row already has is no change, and the row is not marked modified.
  if (result == base) return false;
  // The neutral result is kept as an absent attribute: factor 1 for line widths, 0 for the rest.
  // An offset of -30 with "+30" chosen, or an angle of 315 turned by 45, therefore removes the
  // value.
  const double absentResult = code == kAttrLineWidthScale ? 1 : 0;
  if (result == absentResult) {
    row.SetValue(nullptr);
  } else {
    storeNumber(row, result);
  }
  row.modified = 1;
  return true;
}

std::string EnumerationEntries(const AttrRow& row) {
  std::string entries;
  for (int i = 0; i < valueCount(row); ++i) {
    const char* name = Dict_GetValueName(i, row.attrItem, row.dictionary);
    // A value without a name still gets an empty entry, so that entry positions go on matching
    // value numbers.
    entries += name ? name : "";
    entries += '|';
  }
  return entries + kNoValueEntry;
}

bool ApplyEnumerationChoice(AttrRow& row, int choice) {
  const int count = valueCount(row);
  // Values are numbered from 1 and "no value" follows the last: with 4 values, 5 clears the
  // attribute. A cancelled popup and the current value change nothing.
  if (choice < 1 || choice > count + 1 || choice == enumNumber(row)) return false;
  if (choice == count + 1) {
    row.SetValue(nullptr);
  } else {
    storeEnumNumber(row, choice);
  }
  row.modified = 1;
  return true;
}

std::string MirrorEntries(const AttrRow& row) {
  const char* name = Dict_GetValueName(0, row.attrItem, row.dictionary);
  return std::string(name && *name ? name : "1") + "|" + kNoValueEntry;
}

bool ApplyMirrorChoice(AttrRow& row, int choice) {
  if (choice != 1 && choice != 2) return false;
  const int type = row.Type();
  // The popup's second entry must become the enumeration's "no value" position, which depends on
  // the dictionary: with 3 value names, choice 2 is passed on as 4.
  if (type == 1 || type == 14) return ApplyEnumerationChoice(row, choice == 1 ? 1 : valueCount(row) + 1);
  // Without value names the mirror flag is the number 1 or nothing.
  const bool present = !row.text.empty() && !row.IsNull();
  if (choice == 1 && present && row.NumberValue() == 1) return false;
  // Clearing a flag that is already absent is no change.
  if (choice == 2 && !present) return false;
  if (choice == 1) {
    storeNumber(row, 1);
  } else {
    row.SetValue(nullptr);
  }
  row.modified = 1;
  return true;
}

bool ApplyListChoice(AttrRow& row, const std::vector<std::uint16_t>& values) {
  if (values == row.listValues) return false;
  if (values.empty()) {
    row.SetValue(nullptr);
  } else {
    std::vector<std::uint8_t> bytes;
    const bool wide = row.Type() == 22;
    // The count must fit its own field, one byte for type 2 and two for type 22. Of 300 values a
    // type 2 list keeps the first 255.
    const std::size_t count = std::min<std::size_t>(values.size(), wide ? 65535 : 255);
    // The stored form is the count followed by the elements, low byte first. One value 300 in a
    // type 22 list becomes 01 00 2C 01.
    bytes.push_back(static_cast<std::uint8_t>(count));
    if (wide) bytes.push_back(static_cast<std::uint8_t>(count >> 8));
    for (std::size_t i = 0; i < count; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(values[i]));
      if (wide) bytes.push_back(static_cast<std::uint8_t>(values[i] >> 8));
    }
    row.SetValue(bytes.data());
  }
  row.modified = 1;
  return true;
}

bool ApplyChosenText(AttrRow& row, const std::string& chosen, bool ignoreCase) {
  if (ignoreCase ? equalsIgnoringCase(chosen, row.text) : chosen == row.text) return false;
  if (chosen.empty()) {
    row.SetValue(nullptr);
  } else {
    std::vector<std::uint8_t> stored;
    // A non-empty answer from ParseText counts as a refusal, and the row is left untouched.
    if (!row.ParseText(chosen, {}, stored).empty()) return false;
    row.SetValue(stored.data());
  }
  row.modified = 1;
  return true;
}

std::string PathRelativeToChart(const std::string& chosen, const std::string& chartFile) {
  std::string folder = std::filesystem::path(chartFile).parent_path().string();
  if (folder.empty()) return chosen;
  // The closing slash makes the prefix end at a folder boundary; without it "/maps/older/a.gif"
  // would count as lying in "/maps/old".
  if (folder.back() != '/') folder += '/';
  if (chosen.size() >= folder.size() && equalsIgnoringCase(chosen.substr(0, folder.size()), folder)) {
    // The rest keeps its own letter case: for a chart in "/maps", "/Maps/Pics/b.gif" becomes
    // "Pics/b.gif".
    return chosen.substr(folder.size());
  }
  return chosen;
}

const char* AttrFileFilter(std::uint32_t classCode) {
  if (classCode == paper_chart::kClassImage)
    return "GIF files  (*.gif)|*.gif|JPG files  (*.jpg)|*.jpg|BMP files  (*.bmp)|*.bmp||";
  if (classCode == paper_chart::kClassExternalObject) return "Documents (*.doc)|*.doc||";
  return "All Files  (*.*)|*.*||";
}

int& AttrFileFilterIndex() {
  // Handed out by reference so that the caller can store the new choice. One index serves all
  // classes, although their filters differ in length.
  static int index = 1;
  return index;
}

}  // namespace editor
