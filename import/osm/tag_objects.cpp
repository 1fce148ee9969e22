// The creating run's objects, name selection and the common attributes of
// the tag mapping.

#include <cstdarg>
#include <cstring>
#include <new>

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_text.h"
#include "platform/win/c_locale.h"
#include "support/dictionary/dict_handle.h"

namespace osm_detail {

namespace {
constexpr int kPoiPriority = 906;
// The second name when a name has foreign characters and no other tag can replace it. roadLabel
// writes the same text as its own literal, so the two have to change together.
constexpr char16_t kNoName[] = u"~?~";

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

bool oneOf(std::string_view value, std::initializer_list<std::string_view> choices) {
  for (const std::string_view choice : choices) {
    if (sameText(value, choice)) return true;
  }
  return false;
}

// Reads the number at the start of a tag value: "50 mph" gives 50. Null or a text without leading
// digits gives 0, so callers can't tell these from a real 0.
long leadingInteger(const char* text) {
  if (!text) return 0;
  while (*text == ' ') ++text;
  return std::strtol(text, nullptr, 10);
}

double decimalValue(const char* text, double fallback) {
  if (!text) return fallback;
  char* end = nullptr;
  const double value = platform::win::cStrtod(text, &end);
  return end == text ? fallback : value;
}

// Picks a main and a second name from name, int_name and name:en, preferring text without foreign
// characters. A usable name stands alone; a foreign one moves to second when int_name or name:en
// can serve as main. present stays false when none of the three tags exists, and callers then
// write no name or look elsewhere.
ElementName SelectElementName(const OsmMapping& mapping) {
  const OsmTagList& tags = mapping.tags;
  const char* name = tags.Find("name");
  const char* intName = tags.Find("int_name");
  const char* english = tags.Find("name:en");
  ElementName result;
  const auto acceptable = [](const std::u16string& text) { return HasForeignCharacters(text) == 0; };
  std::u16string rejected;
  if (name) {
    const std::u16string text = Utf8ToNationalText(name);
    result.present = true;
    if (acceptable(text)) {
      result.main = text;
      return result;
    }
    if (intName) {
      result.second = text;
      result.main = Utf8ToNationalText(intName);
      // int_name can hold foreign characters too; name:en then replaces it, and without name:en
      // the foreign int_name stays as main.
      if (!acceptable(result.main) && english) result.main = Utf8ToNationalText(english);
      return result;
    }
    rejected = text;
  } else if (intName) {
    const std::u16string text = Utf8ToNationalText(intName);
    result.present = true;
    if (acceptable(text)) {
      result.main = text;
      return result;
    }
    rejected = text;
  } else {
    if (english) {
      result.present = true;
      result.main = Utf8ToNationalText(english);
    }
    return result;
  }
  // Reached with a foreign name and no int_name, or a foreign int_name and no name. With name:en
  // the rejected text is kept as second name; otherwise it has to serve as main, next to the
  // placeholder.
  if (english) {
    result.second = rejected;
    result.main = Utf8ToNationalText(english);
  } else {
    result.main = rejected;
    result.second = kNoName;
  }
  return result;
}

// ---- Objects -------------------------------------------------------------------------

namespace {

// Room for held values, handed from one maker to the next on a thread: a
// maker is made for nearly every object, and each would allocate its own.
std::vector<std::pair<std::int16_t, std::string>>& spareHeldValues() {
  thread_local std::vector<std::pair<std::int16_t, std::string>> spare;
  return spare;
}

}  // namespace

// The swap takes over the thread's spare buffer, which the destructor leaves empty but with its
// capacity. A second maker alive at the same time has to allocate its own.
ObjectMaker::ObjectMaker(OsmMapping& mapping) : m_mapping(mapping) { m_held.swap(spareHeldValues()); }

// Makes a row and turns it into the held one, so that later values for it are collected and
// written in one edit. The flush has to come first: held values carry no row of their own, and
// once m_heldRow changed they would land on the new object. Returns -1 without a table or when no
// object could be made; callers must test for it.
std::int32_t ObjectMaker::create(std::uint32_t objectClass) {
  flush();
  ChFeatureTable* table = m_mapping.table();
  ChFeature* object = table ? ConvNewObject(table, static_cast<std::uint16_t>(objectClass)) : nullptr;
  m_heldRow = object ? ch_FeatureRow(table, object) : -1;
  return m_heldRow;
}

void ObjectMaker::hold(std::int32_t row) {
  flush();
  m_heldRow = row;
}

ObjectMaker::~ObjectMaker() {
  // Also reached while a fatal error unwinds the load: out of memory then,
  // the held values are lost with the load.
  try {
    flush();
  } catch (const std::bad_alloc&) {
  }
  // clear keeps the capacity for the next maker and drops values that a failed flush left behind,
  // which would otherwise be written to that maker's object.
  m_held.clear();
  auto& spare = spareHeldValues();
  if (spare.capacity() < m_held.capacity()) spare.swap(m_held);
}

// Tells how an attribute is stored and whether the dictionary has it. Answers are cached per code,
// since number and flush ask again for each value; codes outside 0 to 65535 have no slot and are
// read afresh.
OsmMapping::AttributeType ObjectMaker::attributeType(int code) const {
  const auto read = [this](int attribute) {
    return OsmMapping::AttributeType{ConvNumberType(m_mapping.dictionary, attribute),
                                     Dict_AttrItemByCode(attribute, m_mapping.dictionary) >= 0};
  };
  if (code < 0 || code > UINT16_MAX) return read(code);
  std::vector<std::int16_t>& types = m_mapping.attributeTypes;
  if (m_mapping.attributeTypesDictionary != m_mapping.dictionary || types.empty()) {
    types.assign(std::size_t{UINT16_MAX} + 1, OsmMapping::kTypeUnread);
    m_mapping.attributeTypesDictionary = m_mapping.dictionary;
  }
  std::int16_t& known = types[static_cast<std::size_t>(code)];
  if (known == OsmMapping::kTypeUnread) {
    const OsmMapping::AttributeType type = read(code);
    // Type and dictionary flag share one slot: type 5 found in the dictionary is stored as 0x105.
    // kTypeUnread therefore has to lie outside 0 to 0x1FF.
    known = static_cast<std::int16_t>((type.type & 0xFF) | (type.inDictionary ? 0x100 : 0));
  }
  return {known & 0xFF, (known & 0x100) != 0};
}

// Writes the held values to m_heldRow in a single edit; it is const because has and integer need
// it too. settings points into the strings of m_held, so m_held may be cleared only after the edit
// has returned.
void ObjectMaker::flush() const {
  if (m_held.empty()) return;
  thread_local std::vector<ChAttrSetting> settings;
  settings.clear();
  for (const auto& [code, data] : m_held) {
    // Codes are held as signed 16-bit values; the cast turns 40000, held as -25536, back into its
    // cache slot.
    const OsmMapping::AttributeType known = attributeType(static_cast<std::uint16_t>(code));
    settings.push_back({code, data.data(), known.inDictionary ? known.type : -1});
  }
  ChFeatureTable* table = m_mapping.table();
  ch_EditSetAttrs(ch_FeatureAt(table, m_heldRow), settings.data(), static_cast<std::int32_t>(settings.size()),
                  m_mapping.dictionary, table);
  m_held.clear();
}

void ObjectMaker::set(std::int32_t row, int code, std::string data) {
  // Values for the held row wait for flush. For another row the pending ones are flushed first, so
  // edits reach the table in the order of the calls.
  if (row >= 0 && row == m_heldRow) {
    if (m_held.empty()) m_held.reserve(kHeldValues);
    m_held.emplace_back(static_cast<std::int16_t>(code), std::move(data));
    return;
  }
  flush();
  ChFeatureTable* table = m_mapping.table();
  ch_EditSetAttr(ch_FeatureAt(table, row), static_cast<std::int16_t>(code), data.data(), m_mapping.dictionary, table,
                 kChSetReplace);
}

namespace {

std::string bytesOf(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

// The dictionary's type for the code decides the encoding, so callers pass whole numbers as a
// double as well. The string is built with a count because encoded numbers may contain zero bytes.
void ObjectMaker::number(std::int32_t row, int code, double value) {
  std::uint8_t bytes[kConvNumberBytes];
  const std::size_t count = ConvEncodeNumberOfType(attributeType(code).type, value, bytes);
  set(row, code, std::string(reinterpret_cast<const char*>(bytes), count));
}

void ObjectMaker::text(std::int32_t row, int code, const std::string& text) { set(row, code, text); }

void ObjectMaker::national(std::int32_t row, int code, std::u16string_view text) {
  set(row, code, ConvWideToNational(text));
}

void ObjectMaker::byteList(std::int32_t row, int code, const std::vector<std::uint8_t>& values) {
  set(row, code, bytesOf(ConvEncodeByteList(values)));
}

void ObjectMaker::shortList(std::int32_t row, int code, const std::vector<std::uint16_t>& values) {
  set(row, code, bytesOf(ConvEncodeShortList(values)));
}

// Without the flush, a held value for the same code would be written after the deletion and come
// back.
void ObjectMaker::remove(std::int32_t row, int code) {
  flush();
  ChFeatureTable* table = m_mapping.table();
  ch_EditDeleteAttr(ch_FeatureAt(table, row), static_cast<std::int16_t>(code), m_mapping.dictionary, table);
}

// Flushing first makes values that are still held count as present.
bool ObjectMaker::has(std::int32_t row, int code) const {
  flush();
  std::uint8_t type = 0;
  return ch_FindAttrValue(ch_GetRowAttrList(row, m_mapping.table()), static_cast<std::int16_t>(code), &type) != nullptr;
}

std::int32_t ObjectMaker::integer(std::int32_t row, int code, std::int32_t fallback) const {
  flush();
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_FindAttrValue(ch_GetRowAttrList(row, m_mapping.table()), static_cast<std::int16_t>(code), &type);
  if (!data) return fallback;
  return static_cast<std::int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24));
}

void SetPoiCommonAttributes(OsmMapping& mapping, ObjectMaker& maker, std::int32_t row, const ElementName& name) {
  if (name.present) {
    maker.national(row, city_plan::kAttrName, name.main);
    if (!name.second.empty()) maker.national(row, city_plan::kAttrSecondName, name.second);
  }
  const struct {
    const char* key;
    int code;
  } contacts[] = {{"phone", city_plan::kAttrPhone},
                  {"fax", city_plan::kAttrFax},
                  {"website", city_plan::kAttrWebsite},
                  {"email", city_plan::kAttrEMail}};
  for (const auto& contact : contacts) {
    if (const char* value = mapping.tags.Find(contact.key)) maker.national(row, contact.code, Utf8ToNationalText(value));
  }
  if (const char* description = mapping.tags.Find("description")) {
    const std::u16string text = Utf8ToNationalText(description);
    // A description with foreign characters is dropped, unlike the name and contact values, which
    // are written regardless. The warning gives the row counted from 1.
    if (!HasForeignCharacters(text)) {
      maker.national(row, city_plan::kAttrInformation, text);
    } else if (mapping.options & kOsmOptVerbose) {
      ChFeatureTable* table = mapping.table();
      const int objectClass = ch_GetFeatureCode(ch_FeatureAt(table, row));
      OsmWarning(mapping, "%s #%d: inproper symbols in 'description',ignored",
                 Dict_GetItemTitle(Dict_ObjectItemByCode(objectClass, mapping.dictionary), mapping.dictionary), row + 1);
    }
  }
}

// Serves two runs. Without create it reports the class that would be made; with create it makes
// the object and reports its row, so the meaning of an entry depends on the run. Returns 0 for
// class 0, 1 for one entry added, or kOsmCannotCreate. The maker's destructor writes the held
// values on return, so callers find the attributes in the table.
int makePointObject(OsmMapping& mapping, std::uint32_t objectClass, Entries& entries, bool create,
                    const std::vector<std::uint16_t>& subKinds, int level) {
  if (objectClass == 0) return 0;
  if (!create) {
    entries.push_back(osmEntry(objectClass, kChKindNode));
    return 1;
  }
  ObjectMaker maker(mapping);
  const std::int32_t row = maker.create(objectClass);
  if (row < 0) return kOsmCannotCreate;
  maker.number(row, city_plan::kAttrDrawingPriority, kPoiPriority);
  if (!subKinds.empty()) maker.shortList(row, city_plan::kAttrSubKinds, subKinds);
  if (level != 0) maker.number(row, city_plan::kAttrDisplayLevel, level);
  if (mapping.options & kOsmOptSorind) maker.text(row, city_plan::kAttrSourceTags, TagsToSorindText(mapping.tags));
  SetPoiCommonAttributes(mapping, maker, row, SelectElementName(mapping));
  entries.push_back(osmEntry(static_cast<std::uint32_t>(row), kChKindNode));
  return 1;
}

int makeGroundObject(OsmMapping& mapping, const OsmTagRule* rule, Entries& entries, bool create) {
  if (!rule) return 0;
  if (!create) {
    entries.push_back(osmEntry(rule->objectClass, rule->geometry));
    return 1;
  }
  ObjectMaker maker(mapping);
  const std::int32_t row = maker.create(rule->objectClass);
  if (row < 0) return kOsmCannotCreate;
  if (rule->kindCode != 0 && rule->kindValue != 0) {
    // A kindValue of 7 becomes a one-element byte list or a plain number; in a list it has to fit
    // into one byte.
    if (rule->kindIsList) {
      maker.byteList(row, rule->kindCode, {static_cast<std::uint8_t>(rule->kindValue)});
    } else {
      maker.number(row, rule->kindCode, rule->kindValue);
    }
  }
  if (rule->level != 0) maker.number(row, city_plan::kAttrDisplayLevel, rule->level);
  maker.number(row, city_plan::kAttrDrawingPriority, rule->priority);
  const ElementName name = SelectElementName(mapping);
  if (name.present) {
    maker.national(row, city_plan::kAttrNameOfLineOrArea, name.main);
    if (!name.second.empty()) maker.national(row, city_plan::kAttrSecondName, name.second);
  }
  if (mapping.options & kOsmOptSorind) maker.text(row, city_plan::kAttrSourceTags, TagsToSorindText(mapping.tags));
  entries.push_back(osmEntry(static_cast<std::uint32_t>(row), rule->geometry));
  return 1;
}

const OsmTagRule* matchRule(const OsmMapping& mapping, std::string_view table, std::string_view value) {
  return mapping.rules->Match(table, value);
}

}  // namespace osm_detail

std::string TagsToSorindText(const OsmTagList& tags) {
  std::string text;
  for (std::size_t i = 0; i < tags.Count(); ++i) {
    text += tags.KeyAt(i);
    text += '=';
    text += tags.ValueAt(i);
    text += ';';
  }
  return text;
}

void OsmWarning(const OsmMapping& mapping, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string body = ConvFormatV(format, args);
  va_end(args);
  OsmPrintWarning(mapping, body);
}

void OsmPrintWarning(const OsmMapping& mapping, const std::string& text) {
  ConvReport(mapping.job, ConversionMessage(ConvSeverity::kRemark, ConvCode::kGeneral, text)
                              .inFile(mapping.path)
                              .atLine(mapping.lineNumber ? mapping.lineNumber() : 0)
                              .atOffset(mapping.byteOffset ? mapping.byteOffset() : kConvNoOffset));
}

// Mirrors the codes of handleRestriction: 2, 4, 8 and 16 name the manoeuvre, and an added 1 turns
// the ban into an order, so 2 is "no left" and 3 "left only". Unknown codes give an empty text,
// not null.
const char* RestrictionText(std::uint32_t code) {
  switch (code) {
    case kOsmRestrictionMark | 2: return "no left";
    case kOsmRestrictionMark | 3: return "left only";
    case kOsmRestrictionMark | 4: return "no right";
    case kOsmRestrictionMark | 5: return "right only";
    case kOsmRestrictionMark | 8: return "no straight";
    case kOsmRestrictionMark | 9: return "straight only";
    case kOsmRestrictionMark | 16: return "no u-turn";
    case kOsmRestrictionMark | 17: return "u-turn only";
    default: return "";
  }
}
