/*
 * Builds the display names of address and street records and copies a street's name and place onto
 * other records. A row number is first turned into a record by one shared check, so a null chart,
 * a free row or a record without a class ends as an empty name or a skipped row. Attributes are
 * looked up with the dictionary of the record that holds them, and a null value pointer means the
 * attribute is absent. The search by name compares against freshly built display names, so the
 * name passed in must have the same form, suffix included.
 */
#include "editor/address_streets.h"

#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "platform/win/codepage.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"

using chart::model::FeatureRow;

namespace editor {
namespace {

// At most this many bytes of a text are read.
constexpr std::size_t kLongestText = 512;

DictHandle* dictionaryOf(_chart_* chart, const ChFeature* record) {
  return ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(record));
}

// Attribute codes above 32767 travel as the engine's signed 16-bit codes.
std::int16_t engineCode(std::uint16_t code) { return static_cast<std::int16_t>(code); }

// Callers take null as "attribute absent" and test it before reading the bytes.
const std::uint8_t* valueOf(_chart_* chart, const ChFeature* record, std::uint16_t code) {
  return ch_GetFeatureAttr(record, engineCode(code), dictionaryOf(chart, record), nullptr, nullptr);
}

// The national text in the system code page (its wide form included).
std::string textOf(const std::uint8_t* value) {
  if (!value) return {};
  const auto* text = reinterpret_cast<const char*>(value);
  // A plain text is already in the system code page.
  if (value[0] != TOOL_NATIONAL_ESCAPE) return std::string(text, strnlen(text, kLongestText));
  // The wide copy comes from the tool heap and is ours to free, which must wait until the narrow
  // string has been made from it.
  char16_t* wide = Tool_NationalToWide(text, nullptr, 0);
  if (!wide) return {};
  std::string narrow = platform::win::fromUtf16(wide, platform::win::ansiCodePage());
  Tool_HeapFree(Tool_ProcessHeap(), wide);
  // The limit counts bytes of the converted text, so it can be applied only after the conversion.
  if (narrow.size() > kLongestText) narrow.resize(kLongestText);
  return narrow;
}

ChFeature* liveRecord(_chart_* chart, std::int32_t row) {
  // The free test comes before the record is fetched, so a deleted row is not read as a feature.
  if (!chart || ch_IsRowFree(chart->featureTable, row)) return nullptr;
  ChFeature* record = ch_FeatureAt(chart->featureTable, row);
  return record && FeatureRow(record).hasClass() ? record : nullptr;
}

// A copy of a stored text value in its own form, terminator included.
std::vector<std::uint8_t> storedText(const std::uint8_t* value) {
  // The value must not be null: the size is measured by reading it.
  return {value, value + Tool_NationalTextSize(reinterpret_cast<const char*>(value))};
}

}  // namespace

std::string AddressDisplayName(_chart_* chart, std::int32_t row) {
  ChFeature* record = liveRecord(chart, row);
  if (!record) return {};
  const std::uint8_t* name = valueOf(chart, record, city_plan::kAttrStreetName);
  // Only a road falls back to the second name attribute. Any other class without a street name has
  // no display name.
  if (!name && FeatureRow(record).classCode() == city_plan::kClassRoad)
    name = valueOf(chart, record, city_plan::kAttrNameOfLineOrArea);
  if (!name) return {};
  std::string display = textOf(name);
  if (const std::uint8_t* place = valueOf(chart, record, city_plan::kAttrCityName)) {
    display += " (" + textOf(place);
    // The first detail present wins. With name "Hill Road", place "Ash", no region and district
    // "North" the result is "Hill Road (Ash North)", and the country is not looked at.
    for (const std::uint16_t detail : kPlaceDetailAttrs) {
      if (const std::uint8_t* value = valueOf(chart, record, detail)) {
        display += " " + textOf(value);
        break;
      }
    }
    display += ")";
  }
  return display;
}

std::vector<std::int32_t> ObjectsNamed(_chart_* chart, std::uint16_t classCode, const std::string& name) {
  std::vector<std::int32_t> rows;
  // An empty name would otherwise match every nameless object of the class, since those have an
  // empty display name.
  if (!chart || name.empty()) return rows;
  for (const std::int32_t row : chart::model::FeatureRows(chart->featureTable).liveRows()) {
    ChFeature* record = liveRecord(chart, row);

    // The class is compared first, which spares building a name for rows of other classes.
    if (record && FeatureRow(record).classCode() == classCode && AddressDisplayName(chart, row) == name) rows.push_back(row);
  }
  return rows;
}

bool CopyStreetToAddresses(_chart_* chart, std::int32_t street, const std::vector<std::int32_t>& addresses) {
  ChFeature* source = liveRecord(chart, street);
  if (!source) return false;
  const std::uint8_t* name = valueOf(chart, source, city_plan::kAttrStreetName);
  // The fallback here does not depend on the class of the source, unlike the one for display
  // names.
  if (!name) name = valueOf(chart, source, city_plan::kAttrNameOfLineOrArea);
  if (!name) return false;
  const std::vector<std::uint8_t> nameText = storedText(name);
  const std::uint8_t* place = valueOf(chart, source, city_plan::kAttrCityName);
  ChFeatureTable* table = chart->featureTable;
  for (const std::int32_t row : addresses) {
    ChFeature* record = liveRecord(chart, row);
    if (!record) continue;
    // The address's own dictionary (in a city-plan chart the chart's first).
    DictHandle* dictionary = dictionaryOf(chart, record);
    ch_EditSetAttr(record, engineCode(city_plan::kAttrStreetName), nameText.data(), dictionary, table, 2);
    if (!place) {
      // Only the place goes; the detail attributes of the address stay as they were.
      ch_EditDeleteAttr(record, engineCode(city_plan::kAttrCityName), dictionary, table);
      continue;
    }
    ch_EditSetAttr(record, engineCode(city_plan::kAttrCityName), storedText(place).data(), dictionary, table, 2);
    // The details are replaced as a set, so no region, district or country of the former place
    // stays beside the new one.
    for (const std::uint16_t detail : kPlaceDetailAttrs) {
      if (const std::uint8_t* value = valueOf(chart, source, detail))
        ch_EditSetAttr(record, engineCode(detail), storedText(value).data(), dictionary, table, 2);
      else
        ch_EditDeleteAttr(record, engineCode(detail), dictionary, table);
    }
  }
  // Reports that the street had a name, even when the list was empty or its rows were all skipped.
  return true;
}

}  // namespace editor
