// The POI lists of a package: one text member per category, a header line
// naming the category's display name, code page and list type, then one line
// per object "text[^details]|lat|lon[|type]" sorted so that objects at one
// place with the same start of text keep only their longest line. A line is
// one line of text whatever its values hold, and no longer than the map's
// readers take.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/object_classes.h"
#include "export/job/export_state.h"
#include "export/job/export_texts.h"
#include "export/job/work_folder.h"
#include "export/pois/poi_export.h"
#include "export/pois/poi_objects.h"

namespace {

// The most bytes of a line up to the end of its second coordinate: the
// quality checker refuses longer lines.
constexpr std::size_t kListLineMost = 240;
constexpr std::size_t kListFieldMost = 1023;
constexpr std::size_t kListNoteMost = 65535;
constexpr std::size_t kListDisplayBuffer = 256;
constexpr char kSettlement[] = "settlement";

// Attributes of the details part of a list line.
constexpr std::int32_t kListName = city_plan::kAttrName;
constexpr std::int32_t kListLabel = city_plan::kAttrNameOfLineOrArea;
constexpr std::int32_t kListNote = city_plan::kAttrInformation;
constexpr std::int32_t kListPlaceType = city_plan::kAttrPlaceRank;
constexpr std::int32_t kListPlaceRank = city_plan::kAttrShortTypeCode;
constexpr std::int32_t kTextLabelClass = city_plan::kClassStreetLabel;
constexpr std::int32_t kTextLabelAttr = city_plan::kAttrText;
constexpr std::int32_t kNamedTextClass = city_plan::kClassPlaceLabel;

// The details of one POI, in the order they are appended.
struct PoiDetails {
  std::string phone, phoneMore;  // 60030, 60040
  std::string street, district, place, house;  // 61063, 61062, 61065, 61064
  std::string extra2, extra3, extra4, extra5;  // 17502 to 17505
  std::string note;  // 102
};

bool sameTextNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string textOr(const std::optional<std::string>& text) { return text ? *text : std::string(); }

// A text value of the object for a list line.
std::optional<std::string> listValue(const PoiExportInputs& in, const ChFeature* object, std::int32_t code,
                                     std::size_t most) {
  std::optional<std::string> text = PoiObjectText(in, object, code, most);
  if (text) *text = PoiOneLine(*text);
  return text;
}

// A settlement: its street, place, district and house place unless they
// repeat its name; the place shadows district and house place, the district
// the house place.
PoiDetails settlementDetails(const PoiExportInputs& in, const ChFeature* object, const std::string& name) {
  PoiDetails d;
  auto unlessName = [&](std::int32_t code) {
    std::string text = textOr(listValue(in, object, code, kListFieldMost));
    return sameTextNoCase(text, name) ? std::string() : text;
  };
  d.street = unlessName(61063);
  d.place = unlessName(61065);
  if (d.place.empty()) {
    d.district = unlessName(61062);
    if (d.district.empty()) d.house = unlessName(61064);
  }
  return d;
}

PoiDetails otherDetails(const PoiExportInputs& in, const ChFeature* object) {
  PoiDetails d;
  auto text = [&](std::int32_t code) { return textOr(listValue(in, object, code, kListFieldMost)); };
  d.phone = text(60030);
  if (!d.phone.empty()) d.phoneMore = text(60040);
  d.street = text(61063);
  d.district = text(61062);
  d.place = text(61065);
  d.house = text(61064);
  d.extra2 = text(17502);
  d.extra3 = text(17503);
  d.extra4 = text(17504);
  d.extra5 = text(17505);
  d.note = textOr(listValue(in, object, kListNote, kListNoteMost));
  return d;
}

// Appends TAB and the details when one that counts is there (17503 and 17505
// alone do not), the first after a blank and the others after ", ".
void appendDetails(std::string& line, const PoiDetails& d) {
  const bool any = !d.note.empty() || !d.phone.empty() || !d.street.empty() || !d.district.empty() ||
                   !d.place.empty() || !d.house.empty() || !d.extra2.empty() || !d.extra4.empty();
  if (!any) return;
  line += '\t';
  bool first = true;
  auto add = [&](const std::string& text) {
    if (text.empty()) return;
    line += first ? " " : ", ";
    line += text;
    first = false;
  };
  add(d.phone.empty() || d.phoneMore.empty() ? d.phone : d.phone + ", " + d.phoneMore);
  for (const std::string* text : {&d.street, &d.district, &d.place, &d.house, &d.extra2, &d.extra3, &d.extra4,
                                  &d.extra5, &d.note})
    add(*text);
}

std::optional<std::int32_t> settlementType(const ChFeature* object) {
  if (const std::optional<std::int32_t> type = PoiObjectInteger(object, kListPlaceType)) return type;
  std::optional<std::int32_t> rank = PoiObjectInteger(object, kListPlaceRank);
  if (!rank) {
    // The short type code is usually stored as text.
    const std::optional<std::u16string> text = ConvObjAttrWide(object, kListPlaceRank, kConvAnsiCodePage);
    if (text && !text->empty() && text->size() <= 2 &&
        std::all_of(text->begin(), text->end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
      rank = std::stoi(std::string(text->begin(), text->end()));
  }
  if (rank && *rank >= 1 && *rank <= 11) return rank;
  return std::nullopt;
}

// The text part of the line of one object (before its position), or nothing
// when the object gives no line in this category.
std::optional<std::string> listText(const PoiExportInputs& in, const ChFeature* object, const char* category,
                                    const char* displayName, std::optional<std::int32_t>& pointType) {
  const std::int32_t objectClass = ch_GetFeatureCode(object);
  const bool settlement = std::strcmp(category, kSettlement) == 0;
  std::string line;
  if (IsPoiClass(objectClass)) {
    line = textOr(listValue(in, object, kListName, kListFieldMost));
    if (line.empty()) line = displayName;
    appendDetails(line, settlement ? settlementDetails(in, object, line) : otherDetails(in, object));
    if (settlement) pointType = settlementType(object);
  } else {
    if (settlement || TextMatchesAtNode(object, in.chart, category)) return std::nullopt;
    std::optional<std::string> text = listValue(in, object, kListLabel, kListFieldMost);
    if (!text && objectClass == kTextLabelClass) text = listValue(in, object, kTextLabelAttr, kListFieldMost);
    if (!text && objectClass == kNamedTextClass) text = listValue(in, object, kListName, kListFieldMost);
    line = text ? *text : std::string(displayName);
    if (!IsTextClass(objectClass)) {
      if (std::optional<std::string> note = listValue(in, object, kListNote, kListNoteMost)) {
        line += '\t';
        line += *note;
      }
    }
  }
  ReplaceBracketsText(line.size(), line.data());
  const std::size_t tab = line.find('\t');
  if (tab != std::string::npos) line[tab] = '^';
  return line;
}

// Sorted by text and place; of two neighbours that compare equal only the
// longer stays.
std::vector<std::string> sortedLines(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return ComparePipeTexts(a.c_str(), b.c_str()) < 0; });
  std::vector<std::string> kept;
  for (std::string& line : lines) {
    if (!kept.empty() && ComparePipeTexts(kept.back().c_str(), line.c_str()) == 0) {
      if (line.size() > kept.back().size()) kept.back() = std::move(line);
      continue;
    }
    kept.push_back(std::move(line));
  }
  return kept;
}

// A category name as the lists compare it: its first bytes only.
std::string categoryKey(const char* category) {
  return std::string(category).substr(0, PoiCategoryTable::kEntryBytes - 1);
}

// The rows at the POI level of each category, in row order: every list
// would otherwise ask every row its category.
using CategoryRows = std::unordered_map<std::string, std::vector<std::int32_t>>;

CategoryRows rowsByCategory(const PoiExportInputs& in) {
  CategoryRows rows;
  char buffer[kCategoryTextBuffer];
  // PoiLevelObject takes live rows only.
  for (const std::int32_t row : chart::model::FeatureRows(in.chart->featureTable).liveRows()) {
    const ChFeature* object = PoiLevelObject(in, row);
    if (!object) continue;
    if (const char* category = GetPoiCategoryText(PoiObjectDictionary(in.chart, object), object, buffer))
      rows[categoryKey(category)].push_back(row);
  }
  return rows;
}

// The rows of a category, found for all categories when a list first asks.
class CategoryRowsOnce {
 public:
  explicit CategoryRowsOnce(const PoiExportInputs& in) : m_in(in) {}
  const std::vector<std::int32_t>& of(const char* category) {
    if (!m_rows) m_rows = rowsByCategory(m_in);
    const auto found = m_rows->find(categoryKey(category));
    return found != m_rows->end() ? found->second : m_none;
  }

 private:
  const PoiExportInputs& m_in;
  std::optional<CategoryRows> m_rows;
  const std::vector<std::int32_t> m_none;
};

void saveList(ConversionJob& job, const PoiExportInputs& in, const char* category, CategoryRowsOnce& rows,
              std::string& catalogueLines) {
  char display[kListDisplayBuffer];
  int listType = 0;
  if (!LookupRulesText(nullptr, display, in.rules, category, in.language, in.codePage, false, &listType,
                         sizeof display))
    return;
  const std::int64_t start = PoiNowNs();
  std::vector<std::string> lines;
  for (const std::int32_t row : rows.of(category)) {
    const ChFeature* object = PoiLevelObject(in, row);
    ConvProgressStep(job);
    std::optional<std::int32_t> pointType;
    std::optional<std::string> text = listText(in, object, category, display, pointType);
    double latitude = 0, longitude = 0;
    if (!text || !PoiObjectPosition(in.chart, object, true, &latitude, &longitude)) continue;
    const std::string position = ConvFormat("|%.6lf|%.6lf", latitude, longitude);
    CutToWholeCharacters(*text, kListLineMost - std::min(position.size(), kListLineMost),
                         static_cast<std::uint32_t>(in.codePage));
    *text += position;
    *text += pointType ? ConvFormat("|%d\n", *pointType) : std::string("\n");
    lines.push_back(std::move(*text));
  }
  ConvPrint(job, ConvFormat("TP Analysing %s: %d ms", category, PoiElapsedMs(start)).c_str());
  if (lines.empty()) return;
  std::string text = PoiListHeader(display, in.codePage, listType);
  for (const std::string& line : sortedLines(std::move(lines))) text += line;
  const std::string fileName = std::string(category) + ".txt";
  const std::string path = in.workFolder + "/" + fileName;
  if (!WriteCrLfTextFile(path, text)) {
    SetExportErrorNumber(job, 53);
    ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate,
               ConvFormat("cannot create POI file %s", path.c_str()));
    return;
  }
  if (!AddWorkFileToPackage(job, in.outputPath, path)) {
    SetExportErrorNumber(job, 54);
    ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate, ConvFormat("cannot add POI file %s", path.c_str()));
    return;
  }
  catalogueLines += "#*" + fileName + "\n";
  ConvPrint(job, ConvFormat("TP Saving %s: %d ms", category, PoiElapsedMs(start)).c_str());
}

}  // namespace

void SavePoiLists(ConversionJob& job, const PoiExportInputs& in, std::string& catalogueLines) {
  if (!in.chart || !in.chart->featureTable || !in.categories) return;
  CategoryRowsOnce rows(in);
  for (std::size_t i = in.categories->size(); i-- > 0;) {
    const std::string category = in.categories->name(i);
    saveList(job, in, category.c_str(), rows, catalogueLines);
  }
}
