// Light descriptions: the characteristic texts of lights, composed from
// their S-57 attributes as the chart shows them beside the light.

#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/win/c_locale.h"
#include "presentation/pres/pres_texts.h"

namespace {

// Texts by attribute value (index 0 unused); an empty text adds nothing.
constexpr const char* kCategoryTexts[] = {"",  "Dir", "",  "",      "", "Aero",    "Aero",   "Fog Det Lt",
                                          "",  "",    "",  "",      "", "",        "",       "",
                                          "",  "",    "",  "(hor)", "(vert)", " ???"};
// The index is the characteristic code. Entries 14 and 25 to 27 are empty because compositeText
// catches those codes before this table is read.
constexpr const char* kCharacteristicTexts[] = {
    "",   "F",    "Fl",  "LFl",  "Q",    "VQ",    "UQ",   "Iso", "Oc",     "IQ",   "IVQ",
    "IUQ", "Mo",  "FFl", "",     "OcFl", "FLFl",  "AlOc", "AlLFl", "AlFl", "Al",  "2F",
    "2F",  "3F",  "3F",  "",     "",     "",      "Al",   "AlF Fl", "????"};
constexpr const char* kColourTexts[] = {"", "W", "", "R", "G", "Bu", "Y", "", "", "Y", "Vi", "Y", "", "", "?"};
constexpr const char* kStatusTexts[] = {"",   "", "(occas)", "", "", "", "", "(temp)", "(priv)", "", "",
                                        "(exting)", "", "", "", "", "", "(U)", "", "????"};

// Characteristics composed of a flash group and a long flash.
constexpr std::uint8_t kCompositeFlash = 14;
constexpr std::uint8_t kCompositeQuick = 25;
constexpr std::uint8_t kCompositeVeryQuick = 26;
constexpr std::uint8_t kCompositeUltraQuick = 27;

constexpr std::size_t kCountTextLimit = 500;
constexpr std::size_t kSignalGroupLimit = 480;

// The first byte of the list is its count and the values follow it, so the loop starts at 1. N is
// deduced from the table passed in, which gives each table its own bound; a value past the end
// adds nothing. For the colours, the bytes {2, 1, 3} give "WR".
template <std::size_t N>
void appendListTexts(std::string& text, const std::uint8_t* list, const char* const (&table)[N]) {
  if (!list) return;
  for (int i = 1; i <= list[0]; ++i)
    if (list[i] < N) text += table[list[i]];
}

// Cuts the text after each ')' and keeps the pieces that say something: "()" and "(1)" are
// dropped, so "(2)(1)" becomes "(2)". Text after the last ')' is lost, and text with no ')' at all
// gives an empty result.
std::string filteredGroups(const char* signalGroup) {
  std::string groups;
  const char* start = signalGroup;
  for (const char* close = std::strchr(start, ')'); close; close = std::strchr(start, ')')) {
    const std::size_t length = static_cast<std::size_t>(close - start) + 1;
    if (length > 2 && !(length == 3 && start[1] == '1')) groups.append(start, length);
    start = close + 1;
  }
  return groups;
}

// Matches the same two groups that filteredGroups drops, here for a group already cut out on its
// own.
bool isEmptyGroup(const std::string& group) {
  return strcasecmp(group.c_str(), "(1)") == 0 || strcasecmp(group.c_str(), "()") == 0;
}

// Null means that the code is not composite, and the caller then turns to kCharacteristicTexts.
const char* compositeText(std::uint8_t characteristic) {
  switch (characteristic) {
    case kCompositeFlash:
      return "Fl";
    case kCompositeQuick:
      return "Q";
    case kCompositeVeryQuick:
      return "VQ";
    case kCompositeUltraQuick:
      return "UQ";
    default:
      return nullptr;
  }
}

// A flash group followed by a long flash: the first group (unless it is
// empty or a single flash), "+LFl", then the groups after it.
void appendComposite(std::string& text, const char* prefix, const char* signalGroup) {
  text += prefix;
  // A missing signal group and one without ')' are treated alike: the prefix is followed by "+LFl"
  // alone.
  const char* firstClose = signalGroup ? std::strchr(signalGroup, ')') : nullptr;
  if (!firstClose) {
    text += "+LFl";
    return;
  }
  const std::string first(signalGroup, static_cast<std::size_t>(firstClose - signalGroup) + 1);
  // The first group is written just when a second one follows. "(2)(1)" with prefix "Fl" gives
  // "Fl(2)+LFl", as the filter drops "(1)"; a lone "(2)" gives "Fl+LFl".
  const char* secondOpen = std::strchr(firstClose + 1, '(');
  if (secondOpen && !isEmptyGroup(first)) text += first;
  text += "+LFl";
  if (secondOpen) text += filteredGroups(secondOpen);
}

// A null pointer stands for an absent attribute, so a stored 0 is still written, as "0m" for a
// height.
void appendNumber(std::string& text, const double* value, const char* unit) {
  if (!value) return;
  char number[64];
  text += Pres_FormatNumber(number, sizeof number, *value, unit);
}

// Longer text is cut to the buffer and still ends in a zero. The output pointer comes back even
// when nothing could be written.
char* copyOut(const std::string& text, char* output, std::size_t outputSize) {
  if (output && outputSize > 0) std::snprintf(output, outputSize, "%s", text.c_str());
  return output;
}

}  // namespace

char* Pres_FormatNumber(char* buffer, std::size_t bufferSize, double value, const char* unit) {
  if (!buffer || bufferSize == 0) return buffer;
  // Must live until the last snprintf, because the decimal separator of "%.1f" depends on the
  // locale.
  const platform::win::CLocaleScope cLocale;
  const char* suffix = unit ? unit : "";
  double integral = 0;
  // Whole values are printed without decimals and others with one: 15.0 gives "15", 2.5 gives
  // "2.5" and 2.96 gives "3.0".
  const bool whole = std::modf(value, &integral) == 0;
  // Converting a double outside the range of int is undefined, so larger whole values take the
  // "%.0f" branch instead.
  if (whole && integral > -2147483648.0 && integral < 2147483648.0)
    std::snprintf(buffer, bufferSize, "%d%s", static_cast<int>(integral), suffix);
  else if (whole)
    std::snprintf(buffer, bufferSize, "%.0f%s", integral, suffix);
  else
    std::snprintf(buffer, bufferSize, "%.1f%s", value, suffix);
  return buffer;
}

char* Pres_FilterSignalGroup(const char* signalGroup, char* output, std::size_t outputSize) {
  return copyOut(signalGroup ? filteredGroups(signalGroup) : std::string(), output, outputSize);
}

// The parts are joined in a fixed order. Characteristic 2, group "(2)", colour 3, period 10,
// height 15 and range 20 give "Fl(2)R10s15m20M"; with group "(1)" the text begins "Fl.R".
char* Pres_LightDescription(const PresLightAttributes& light, char* output, std::size_t outputSize) {
  std::string text;
  if (light.mltylt) text = std::to_string(*light.mltylt).substr(0, kCountTextLimit);
  appendListTexts(text, light.catlit, kCategoryTexts);
  // Without a characteristic the signal group is left out too.
  if (light.litchr) {
    const std::uint8_t characteristic = *light.litchr;
    if (const char* composite = compositeText(characteristic)) {
      appendComposite(text, composite, light.siggrp);
    } else {
      if (characteristic < std::size(kCharacteristicTexts)) text += kCharacteristicTexts[characteristic];
      if (light.siggrp) text += filteredGroups(light.siggrp).substr(0, kSignalGroupLimit);
    }
  }
  // The dot parts the characteristic from the colours, and a closing bracket already does that.
  // Text that is still empty also gets the dot, so the result is never empty before it is copied
  // out.
  if (text.empty() || text.back() != ')') text += '.';
  appendListTexts(text, light.colour, kColourTexts);
  appendNumber(text, light.sigper, "s");
  appendNumber(text, light.height, "m");
  appendNumber(text, light.valnmr, "M");
  appendListTexts(text, light.status, kStatusTexts);
  return copyOut(text, output, outputSize);
}
