/*
 * Turns a record read from the source, together with a template, into a chart feature.
 * PolishBuildObject checks its arguments and hands over to an ObjectBuilder, whose build creates
 * the row, fills the template's texts from the record's key lines, adds signs, levels and fixed
 * values, and attaches the geometry last. The order matters: a street label is judged by the text
 * set earlier and may be deleted before it gets geometry or is counted. ConvMapDescriptor
 * separately writes the header's values to a descriptor feature, using PolishCodePagePosition for
 * the code page.
 */
#include "import/polish/object_builder.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/conv_text.h"
#include "convert/object_services.h"
#include "convert/work_chart.h"
#include "platform/win/c_locale.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_node_values.h"

namespace {

// Only this much of a candidate is searched for placeholders when resolveText decides whether the
// record can fill it; the filling itself works on up to kFilledTextMax units.
constexpr std::size_t kTrialTextMax = 1024;
constexpr std::size_t kFilledTextMax = 65533;
constexpr std::size_t kPlaceholderNameMax = 255;
constexpr std::size_t kListValuesMax = 255;
constexpr std::size_t kKeyTextMax = 65530;
constexpr std::size_t kLabelTextMax = 256;
constexpr double kDefaultLabelHeight = 10.0;

// Folds A to Z only, so the result does not depend on the locale and the length never changes;
// resolveText relies on this when it folds names in place.
char16_t foldUnit(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::u16string folded(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = foldUnit(c);
  return out;
}

// ASCII of a wide text; other characters become '?' (numbers only read ASCII).
std::string asciiOf(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char16_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// Offsets count UTF-16 units of the searched text: in "a{{City}}" begin is 1 and end is 9.
struct Placeholder {
  std::u16string name;
  std::size_t begin;  // of "{{"
  std::size_t end;    // after "}}"
};

// The placeholders of a text in order; false when one's name is too long.
bool findPlaceholders(std::u16string_view text, std::vector<Placeholder>& found) {
  found.clear();
  for (std::size_t at = text.find(u"{{"); at != std::u16string_view::npos; at = text.find(u"{{", at)) {
    const std::size_t close = text.find(u"}}", at + 2);
    // An opening "{{" without a close ends the search and stays in the text as ordinary
    // characters.
    if (close == std::u16string_view::npos) break;
    const std::u16string_view name = text.substr(at + 2, close - at - 2);
    if (name.size() > kPlaceholderNameMax) return false;
    found.push_back({std::u16string(name), at, close + 2});
    at = close + 2;
  }
  return true;
}

// The key line a placeholder names: one of the indexed keys in any letter
// case, any other key as written; null when the record has none.
const std::string* placeholderLine(const PolishObjectRecord& record, const std::u16string& name) {
  // Indexed keys go through the record's keyIndex table, where a negative entry means the key is
  // absent; the bounds check also covers an index past the key lines.
  const int key = PolishKeyIndexOf(asciiOf(folded(name)));
  if (key >= 0) {
    const int index = record.keyIndex[static_cast<std::size_t>(key)];
    return index >= 0 && static_cast<std::size_t>(index) < record.keyLines.size()
               ? &record.keyLines[static_cast<std::size_t>(index)]
               : nullptr;
  }
  // With several lines of the same key the first one wins.
  for (const std::string& line : record.keyLines) {
    if (PolishKeyCompare(name, line.c_str()) == 0) return &line;
  }
  return nullptr;
}

// What one text attribute of a template gives.
enum class TextOutcome { kNone, kEmpty, kFilled };

// Serves a single object: the setters work on m_row, which build fills in, so they may be called
// only after the row exists. The constructor reads the chart's feature table, so the chart must
// not be null.
class ObjectBuilder {
 public:
  ObjectBuilder(const DictHandle* dictionary, PolishObjectRecord& record, _chart_* chart, std::uint32_t codePage,
                std::uint32_t schemeCodePage, std::uint32_t flags)
      : m_dictionary(dictionary), m_record(record), m_chart(chart), m_table(chart->featureTable),
        m_codePage(codePage), m_schemeCodePage(schemeCodePage), m_flags(flags) {}

  ChFeature* build(std::int32_t level, std::int32_t lastLevel, const ObjTemplate& objTemplate,
                   const ChElementRef* geometry);

 private:
  // The feature is looked up by row at each use instead of being kept as a pointer, so the edits
  // between uses need not leave it at the same address.
  ChFeature* feature() const { return ch_FeatureAt(m_table, m_row); }
  int typeOf(int code) const { return Dict_GetAttrType(Dict_AttrItemByCode(code, m_dictionary), m_dictionary) & 0xFF; }
  void setNumber(int code, double value) {
    ConvSetObjNumber(m_dictionary, feature(), code, value, m_table, static_cast<int>(m_flags));
  }
  // Encodes the value and writes it without going through ConvSetObjNumber, so m_flags has no
  // influence here. build uses it for the level attributes.
  void setDirect(int code, double value) {
    const std::vector<std::uint8_t> bytes = ConvEncodeNumber(m_dictionary, code, value);
    ch_EditSetAttr(feature(), static_cast<std::int16_t>(code), bytes.data(), m_dictionary, m_table, kChSetReplace);
  }
  TextOutcome resolveText(const DictNode* node, std::u16string& filled) const;
  void setTextAttribute(std::uint16_t code, const DictNode* node);
  void setFromText(int code, const std::u16string& text);
  void setRoadSigns(std::int32_t objectClass);
  void setKeyText();
  bool finishStreetLabel();
  void setRoadValues();

  const DictHandle* m_dictionary;
  PolishObjectRecord& m_record;
  _chart_* m_chart;
  ChFeatureTable* m_table;
  // Two code pages are in play: m_codePage decodes the record's key lines, m_schemeCodePage the
  // template texts. Mixing them up garbles non-ASCII text.
  std::uint32_t m_codePage;
  std::uint32_t m_schemeCodePage;
  std::uint32_t m_flags;
  std::int32_t m_row = -1;
};

TextOutcome ObjectBuilder::resolveText(const DictNode* node, std::u16string& filled) const {
  const int count = dictionary::countOf(node);
  std::vector<Placeholder> placeholders;
  // Candidates are tried in order and the first whose placeholders all have a key line is used.
  // With "{{Label2}}" before "{{Label}}" and a record holding only Label, the second is chosen. A
  // text without placeholders always fits, so later ones are not reached.
  for (int i = 0; i < count; ++i) {
    const char* text = dictionary::textAt(node, i);
    const std::u16string wide = ConvTextToUtf16(text ? text : "", m_schemeCodePage);
    // An empty candidate ends the search rather than being skipped; setTextAttribute then decides
    // what empty means for the attribute.
    if (wide.empty()) return TextOutcome::kEmpty;
    if (!findPlaceholders(std::u16string_view(wide).substr(0, kTrialTextMax), placeholders)) continue;
    std::vector<const std::string*> lines;
    for (const Placeholder& p : placeholders) {
      const std::string* line = placeholderLine(m_record, p.name);
      if (!line) break;
      lines.push_back(line);
    }
    // The inner loop stops at the first missing key, so a shorter list means that this candidate
    // cannot be filled.
    if (lines.size() != placeholders.size()) continue;
    // Fill the chosen text: placeholder names folded, then every placeholder
    // replaced by its line's value (each name once: a value holding a
    // placeholder is not filled again).
    filled = wide.substr(0, kFilledTextMax);
    // The positions are found again because the fill text may be longer than the part searched
    // before. Folding the names in place makes "{{Label}}" match the folded key used for
    // replacing.
    findPlaceholders(filled, placeholders);
    for (const Placeholder& p : placeholders) {
      for (std::size_t k = p.begin + 2; k + 2 < p.end; ++k) filled[k] = foldUnit(filled[k]);
    }
    std::vector<std::u16string> done;
    // The second search can find more placeholders than there are lines, hence both bounds.
    for (std::size_t k = 0; k < placeholders.size() && k < lines.size(); ++k) {
      const std::u16string key = u"{{" + folded(placeholders[k].name) + u"}}";
      if (std::find(done.begin(), done.end(), key) != done.end()) continue;
      done.push_back(key);
      const std::size_t equals = lines[k]->find('=');
      // A key line without "=" has no value to insert; the attribute is given up and no later
      // candidate is tried.
      if (equals == std::string::npos) return TextOutcome::kNone;
      const std::u16string value = ConvTextToUtf16(std::string_view(*lines[k]).substr(equals + 1), m_codePage);
      WStrReplaceAll(filled, key.c_str(), value.c_str());
    }
    return TextOutcome::kFilled;
  }
  return TextOutcome::kNone;
}

void ObjectBuilder::setFromText(int code, const std::u16string& text) {
  const int type = typeOf(code);
  const std::string ascii = asciiOf(text);
  const auto unsignedValue = [&] { return static_cast<double>(std::strtoull(ascii.c_str(), nullptr, 10)); };
  const auto signedValue = [&] { return static_cast<double>(std::strtoll(ascii.c_str(), nullptr, 10)); };
  // Splits at semicolon, comma, space or tab and keeps numbers from 1 to the limit. Empty tokens
  // read as 0 and drop out: "3, 0;300" with limit 255 gives only 3. Order and repeated values are
  // kept.
  const auto listTokens = [&](unsigned long limit) {
    std::vector<std::uint16_t> values;
    std::size_t at = 0;
    while (at < ascii.size() && values.size() < kListValuesMax) {
      const std::size_t end = ascii.find_first_of(";, \t", at);
      const std::string token = ascii.substr(at, end == std::string::npos ? std::string::npos : end - at);
      const unsigned long value = std::strtoul(token.c_str(), nullptr, 10);
      if (value >= 1 && value <= limit) values.push_back(static_cast<std::uint16_t>(value));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return values;
  };
  // The attribute's type decides how the text is read. A numeric type is set even when the text
  // holds no digits, giving 0, whereas an empty list or empty text leaves the attribute alone.
  switch (type) {
    case 1: case 252: case 250: case 14: case 251: setNumber(code, unsignedValue()); break;
    case 4: case 5: case 6: setNumber(code, signedValue()); break;
    case 3: case 21: setNumber(code, platform::win::cStrtod(ascii.c_str(), nullptr)); break;
    case 2: {
      const std::vector<std::uint16_t> values = listTokens(255);
      if (!values.empty()) {
        ConvSetObjByteList(m_dictionary, feature(), code, std::vector<std::uint8_t>(values.begin(), values.end()),
                           m_table, static_cast<int>(m_flags));
      }
      break;
    }
    case 22: {
      const std::vector<std::uint16_t> values = listTokens(65535);
      if (!values.empty()) ConvSetObjShortList(m_dictionary, feature(), code, values, m_table, static_cast<int>(m_flags));
      break;
    }
    default:
      if (!text.empty()) ConvSetObjWide(m_dictionary, feature(), code, text, m_table, static_cast<int>(m_flags));
      break;
  }
}

void ObjectBuilder::setTextAttribute(std::uint16_t code, const DictNode* node) {
  std::u16string filled;
  switch (resolveText(node, filled)) {
    case TextOutcome::kNone: return;
    case TextOutcome::kEmpty: {
      const int type = typeOf(code);
      // These are the types setFromText reads as single numbers, and the two lists must stay in
      // step. An empty template text gives them 0; lists and texts stay unset.
      const bool numeric = type == 1 || type == 3 || type == 4 || type == 5 || type == 6 || type == 14 ||
                           type == 21 || (type >= 250 && type <= 252);
      if (numeric) setNumber(code, 0);
      return;
    }
    case TextOutcome::kFilled: setFromText(code, filled); return;
  }
}

void ObjectBuilder::setRoadSigns(std::int32_t objectClass) {
  const int directionCodes[2] = {city_plan::kAttrRoadSign1Direction, city_plan::kAttrRoadSign2Direction};
  const int numberCodes[2] = {city_plan::kAttrRoadSign1Number, city_plan::kAttrRoadSign2Number};
  for (int sign = 0; sign < 2; ++sign) {
    const std::int32_t direction = m_record.signDirections[sign];
    // Zero is a real direction, so absence is shown by a value outside -359 to 359. Negative
    // directions wrap once: -90 becomes 270.
    if (direction >= -359 && direction <= 359 && ConvAttrInClass(directionCodes[sign], m_dictionary, objectClass)) {
      setNumber(directionCodes[sign], direction < 0 ? direction + 360 : direction);
    }
    if (m_record.signNumbers[sign] > 0 && ConvAttrInClass(numberCodes[sign], m_dictionary, objectClass)) {
      setNumber(numberCodes[sign], m_record.signNumbers[sign]);
    }
  }
}

void ObjectBuilder::setKeyText() {
  std::u16string text;
  for (const std::string& line : m_record.keyLines) {
    // The length is tested before a line is added, so the last line added may carry the text past
    // the limit.
    if (text.size() > kKeyTextMax) break;
    if (!text.empty()) text += u"; ";
    text += ConvTextToUtf16(line, m_codePage);
  }
  if (!text.empty())
    ConvSetObjWide(m_dictionary, feature(), city_plan::kAttrSourceTags, text, m_table, static_cast<int>(m_flags));
}

// A street label needs its text; one starting "~[0" is drawn smaller.
bool ObjectBuilder::finishStreetLabel() {
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_GetFeatureAttr(feature(), city_plan::kAttrText, m_dictionary, &type, nullptr);
  // Without text the whole row is deleted, and false tells build that its feature no longer exists
  // and must not be touched.
  if (!data) {
    ch_DeleteFeature(m_chart, m_row);
    return false;
  }
  const std::u16string label =
      type == kChAttrText ? ConvNationalToUtf16(reinterpret_cast<const char*>(data), m_codePage) : std::u16string();
  // Text stored in another form than kChAttrText gives an empty label here and keeps its height. A
  // match scales the height already set, 20 to 18, or the default 10 to 9.
  if (label.substr(0, kLabelTextMax).rfind(u"~[0", 0) == 0) {
    const double height = ConvNumberAttr(feature(), city_plan::kAttrFontHeight).value_or(kDefaultLabelHeight);
    setNumber(city_plan::kAttrFontHeight, height * 0.9);
  }
  return true;
}

void ObjectBuilder::setRoadValues() {
  // The class is stored one higher than in the record, so class 0 becomes 1; a negative class
  // means none was given.
  if (m_record.roadClass >= 0) setNumber(city_plan::kAttrRouteClass1, m_record.roadClass + 1);
  const std::uint32_t flags = m_record.routeFlags;
  std::vector<std::uint8_t> extras;
  if (flags & 0x2) extras.push_back(2);
  // One route flag can feed both attributes with different values: flags 0x90 give 9 and 12 here,
  // and 1 and 4 in the list below.
  const std::pair<std::uint32_t, std::uint8_t> extraBits[] = {{0x10, 9}, {0x80, 12}, {0x100, 11}, {0x200, 3}};
  for (const auto& [bit, value] : extraBits)
    if (flags & bit) extras.push_back(value);
  if (!extras.empty())
    ConvSetObjByteList(m_dictionary, feature(), city_plan::kAttrAccessRestrictions, extras, m_table,
                       static_cast<int>(m_flags));
  // The mask is the union of the eight bits in flagBits, so past this point the list has at least
  // one entry. Bit 0x2 alone matters only to the access restrictions above.
  if (!(flags & 0x3FC)) return;
  std::vector<std::uint8_t> routeFlags;
  const std::pair<std::uint32_t, std::uint8_t> flagBits[] = {{0x10, 1},  {0x20, 2},  {0x40, 3}, {0x80, 4},
                                                             {0x100, 5}, {0x200, 6}, {0x8, 7},  {0x4, 8}};
  for (const auto& [bit, value] : flagBits)
    if (flags & bit) routeFlags.push_back(value);
  ConvSetObjByteList(m_dictionary, feature(), city_plan::kAttrRouteFlags, routeFlags, m_table,
                     static_cast<int>(m_flags));
}

ChFeature* ObjectBuilder::build(std::int32_t level, std::int32_t lastLevel, const ObjTemplate& objTemplate,
                                const ChElementRef* geometry) {
  // A negative class marks a template that makes no object.
  if (objTemplate.objectClass < 0) return nullptr;
  const auto objectClass = static_cast<std::uint16_t>(objTemplate.objectClass);
  ChFeature* made = ConvNewObject(m_table, objectClass);
  if (!made) return nullptr;
  m_row = ch_FeatureRow(m_table, made);
  // Runs from back to front, so the template's first text is written last.
  for (auto text = objTemplate.texts.rbegin(); text != objTemplate.texts.rend(); ++text)
    setTextAttribute(text->first, text->second);
  setRoadSigns(objectClass);
  // The range checks guard the index into levelBits. The second attribute is written only when the
  // object's last level differs from its own.
  if (level >= 0 && level < kPolishLevels) setDirect(city_plan::kAttrLevelBits, m_record.levelBits[level]);
  if (lastLevel >= 0 && lastLevel < kPolishLevels && lastLevel != level)
    setDirect(city_plan::kAttrDisplayLevel, m_record.levelBits[lastLevel]);
  const int options = static_cast<int>(m_flags);
  for (const auto& [code, values] : objTemplate.byteLists)
    ConvSetObjByteList(m_dictionary, feature(), code, values, m_table, options);
  for (const auto& [code, values] : objTemplate.shortLists)
    ConvSetObjShortList(m_dictionary, feature(), code, values, m_table, options);
  for (const auto& [code, value] : objTemplate.integers) setNumber(code, value);
  for (const auto& [code, value] : objTemplate.smallIntegers) setNumber(code, value);
  for (const auto& [code, value] : objTemplate.doubles) setNumber(code, value);
  if (ConvAttrAllowed(city_plan::kAttrSourceTypeCode, m_dictionary, objectClass)) {
    const std::string type = ConvFormat("0x%X", m_record.typeCode);
    // The type is stored as text, so type code 0x2C becomes "0x2C".
    ch_EditSetAttr(feature(), city_plan::kAttrSourceTypeCode, type.c_str(), m_dictionary, m_table, kChSetReplace);
  }
  if (m_flags & kPolishFlagSourceRecord) {
    const std::string source = ConvFormat("[%d] Type=0x%X", m_record.headerLine, m_record.typeCode);
    ConvSetObjAttr(m_dictionary, feature(), city_plan::kAttrSourceRecord, source.c_str(), m_table, options);
  }
  if (m_flags & kPolishFlagKeyText) setKeyText();
  // This check has to follow the texts and the font height from the template, and come before the
  // geometry and the count, so a dropped label leaves neither behind.
  if (objectClass == city_plan::kClassStreetLabel && !finishStreetLabel()) return nullptr;
  if (objectClass == city_plan::kClassRoad) setRoadValues();
  if (geometry) ch_SetFeatureGeometry(feature(), 1, geometry, m_chart);
  // Counts finished objects under their first level in the caller's record; a level out of range
  // is built but not counted.
  if (level >= 0 && level < kPolishLevels) ++m_record.levelObjects[level];
  return feature();
}

}  // namespace

// Null means that an argument was missing, the template has no class, the row could not be made or
// a street label had no text; callers must expect it. The record is changed by the call through
// its levelObjects counts.
ChFeature* PolishBuildObject(const DictHandle* dictionary, PolishObjectRecord& record, _chart_* chart,
                             std::uint32_t codePage, std::uint32_t schemeCodePage, std::int32_t level,
                             std::int32_t lastLevel, const ObjTemplate& objTemplate, const ChElementRef* geometry,
                             std::uint32_t flags) {
  if (!chart || !chart->featureTable || !dictionary) return nullptr;
  ObjectBuilder builder(dictionary, record, chart, codePage, schemeCodePage, flags);
  return builder.build(level, lastLevel, objTemplate, geometry);
}

// The position counts from 1, leaving 0 for a code page the dictionary does not list. With the
// values "1250" and "1251", code page 1251 gives 2.
std::int32_t PolishCodePagePosition(const DictHandle* dictionary, std::uint32_t codePage) {
  const std::int16_t item = Dict_AttrItemByCode(city_plan::kAttrCodePageOfSource, dictionary);
  const int count = Dict_GetListCount(DICT_KEY_VALUE_CODES, item, dictionary);
  for (int n = 0; n < count; ++n) {
    const char* code = Dict_GetValueCode(n, item, dictionary);
    // Codes are compared as numbers. Blank ones are skipped, since they would read as 0 and match
    // a code page of 0.
    if (code && *code && std::strtoul(code, nullptr, 10) == codePage) return n + 1;
  }
  return 0;
}

ChFeature* ConvMapDescriptor(_chart_* chart, const PolishHeader& header) {
  if (!chart || !chart->featureTable) return nullptr;
  ChFeatureTable* table = chart->featureTable;
  const DictHandle* dictionary = ch_ChartDictionary(table, 0);
  ChFeature* made = ConvNewObject(table, city_plan::kClassMapDescriptor);
  if (!made) return nullptr;
  const std::int32_t row = ch_FeatureRow(table, made);
  const int options = static_cast<int>(header.flags);
  // An absent or empty header value leaves its attribute unset; longer texts are cut to 32767
  // UTF-16 units.
  const auto text = [&](int code, const std::optional<std::string>& value) {
    if (!value || value->empty()) return;
    const std::u16string wide = ConvTextToUtf16(*value, header.codePage).substr(0, 32767);
    ConvSetObjWide(dictionary, ch_FeatureAt(table, row), code, wide, table, options);
  };
  const auto number = [&](int code, double value) {
    ConvSetObjNumber(dictionary, ch_FeatureAt(table, row), code, value, table, options);
  };
  if (header.name) {
    bool wide = false;
    for (const char c : *header.name) wide = wide || static_cast<unsigned char>(c) > 127;
    // A name with any byte above 127 goes to 60020, but only when the header has no localName;
    // otherwise the name goes to 60010.
    text(!header.localName && wide ? 60020 : 60010, header.name);
  }
  text(city_plan::kAttrSecondName, header.localName);
  text(city_plan::kAttrSearchName, header.localName);
  text(city_plan::kAttrDataSource, header.copyright);
  text(city_plan::kAttrCountryOfMap, header.country);
  text(city_plan::kAttrMainTown, header.mainTown);
  text(city_plan::kAttrOverviewMap, header.overviewMap);
  text(city_plan::kAttrDefaultTown, header.defaultTown);
  // Targets the same attribute as localName above and must come after it. Without a searchName the
  // lambda returns early and the localName stays.
  text(city_plan::kAttrSearchName, header.searchName);
  number(city_plan::kAttrCodePageOfSource, PolishCodePagePosition(dictionary, header.codePage));
  number(city_plan::kAttrMapVersion, header.version);
  number(city_plan::kAttrMapSubVersion, header.versionSub);
  // In the header 0 or false stands for not given, so these values are written only when they
  // differ from it.
  if (header.smallestBits != 0) number(city_plan::kAttrExtraLevel, header.smallestBits);
  if (header.id != 0) number(city_plan::kAttrMapIdentifier, header.id);
  if (header.lite) number(city_plan::kAttrLiteMap, 1);
  if (header.leftSideTraffic) number(city_plan::kAttrLeftHandTraffic, 1);
  if (header.mapKind != 0) number(city_plan::kAttrMapKind, header.mapKind);
  // A latitude or longitude of 0 is a valid position, so a separate flag says whether the view was
  // given.
  if (header.hasPointView) {
    number(city_plan::kAttrPointOfViewLatitude, header.viewLat);
    number(city_plan::kAttrPointOfViewLongitude, header.viewLon);
  }
  return ch_FeatureAt(table, row);
}
