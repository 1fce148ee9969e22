#include "editor/object_label.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/paperchart_codes.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"

using chart::model::FeatureRow;

namespace editor {

namespace {

constexpr int kEditionTwoVersion = 2;
// The dictionary list of a class that names its name attributes.
constexpr std::uint32_t kKeyNameAttributes = 69545594;
constexpr std::size_t kValueTextSize = 512;

template <class... Args>
std::string format(const char* pattern, Args... args) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string unknownClass(int code) { return format("?[code %d] ", code); }

std::string identifierPart(const ChFeatureId& id, int version) {
  if (version == kEditionTwoVersion) {
    const std::array<char, kChFeatureIdBytes> bytes = ch_FeatureIdBytes(id);
    return format("[%.*s] ", static_cast<int>(bytes.size()), bytes.data());
  }
  const char* agency = ch_AgencyAcronym(id.agency);
  if (!agency || !*agency) return format("[%u-%010u-%05u] ", unsigned{id.agency}, unsigned{id.number}, unsigned{id.subdivision});
  return format("[%.2s-%010u-%05u] ", agency, unsigned{id.number}, unsigned{id.subdivision});
}

// The first present, non-null value among the class's name attributes, in
// angle brackets; nothing for an object without a name (an empty "<>"
// read as a name that is empty).
std::string namePart(const ChFeature& record, std::int16_t classItem, const DictHandle* dictionary) {
  const ChAttrList* list = ch_GetFeatureAttrList(&record);
  const int count = Dict_GetListCount(kKeyNameAttributes, classItem, dictionary);
  for (int n = 0; n < count; ++n) {
    const std::int16_t attribute = Dict_GetListRef(kKeyNameAttributes, n, classItem, dictionary);
    const auto code = static_cast<std::int16_t>(Dict_GetItemCode(attribute, dictionary));
    std::uint8_t type = 0;
    const std::uint8_t* value = ch_FindAttrValue(list, code, &type);
    if (!value || Dict_IsNullValue(attribute, dictionary, value)) continue;
    char text[kValueTextSize];
    return "<" + std::string(Dict_FormatValue(text, attribute, dictionary, value, sizeof text)) + ">";
  }
  return "";
}

}  // namespace

const char16_t* FormatObjectLabel(std::u16string& label, _chart_* chart, std::int32_t row, std::uint32_t flags) {
  label.clear();
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!chart::model::FeatureRows(table).contains(row)) return label.c_str();
  const ChFeature& record = *ch_FeatureAt(table, row);
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(&record));
  const int classCode = ch_GetFeatureCode(&record);
  const std::int16_t classItem = dictionary ? Dict_ObjectItemByCode(classCode, dictionary) : std::int16_t{-1};
  const int version = Dict_GetVersion(dictionary);
  const auto shownRow = static_cast<unsigned>((flags & kLabelRowFromOne) ? row + 1 : row);

  std::string text;
  if (flags & kLabelDictionaryVersion) text += format("(%d) ", version);
  if (flags & kLabelRow) text += format(version == paper_chart::kDictionaryId ? "{%05u} " : "[%05u] ", shownRow);
  if (flags & kLabelUserValue) {
    const std::uint32_t user = ch_GetFeatureUserValue(table, row);
    if (user != 0) {
      text += format("[FE-%06u] ", unsigned{user});
    } else if (!(flags & kLabelRow)) {
      text += format("[%05u] ", static_cast<unsigned>(row));
    }
  }
  if (flags & kLabelAcronym) {
    text += classItem < 0 ? unknownClass(classCode) : upper(Dict_GetItemAcronym(classItem, dictionary)) + " ";
  }
  if (flags & kLabelTitle) {
    text += classItem < 0 ? unknownClass(classCode) : std::string(Dict_GetItemTitle(classItem, dictionary)) + " ";
  }
  if (flags & kLabelIdentifier) {
    const ChFeatureId* id = chart::model::FeatureRows(table).id(row);
    text += identifierPart(id ? *id : ChFeatureId{}, version);
  }

  if (flags & kLabelRecordVersion) text += format(":%d", int{record.version});
  if (flags & kLabelGroup) text += format("TG%d ", ch_GetFeatureTG(&record));
  if ((flags & kLabelName) && classItem >= 0) text += namePart(record, classItem, dictionary);
  label = platform::win::toUtf16(text, platform::win::ansiCodePage());
  return label.c_str();
}

}  // namespace editor
