// The description "N.xml" of a model folder: the element "region" under the
// root "ModelDescr" carries the values as attributes, for example
//   <ModelDescr><region name="Tower" west="37.6" south="55.75" east="37.601"
//     north="55.751" height="30" socle="1.5" common="0"/></ModelDescr>
// In the UTF-16 form (byte-order mark first) the names are "nameLoc" and
// "nameEng", and the element "geo_parts" carries the footprint points as
// "Center0", "Center1" ... each "longitude latitude" in degrees. Other files
// are single-byte text in code page 1251.

#include <cmath>
#include <limits>
#include <optional>

#include "kwlib/maptool/kwlib.h"
#include "maptool/models/model_set.h"
#include "platform/win/codepage.h"

using kwlib::maptool::cStdFile_ReadAll;
using kwlib::maptool::wstr_ToDouble;

namespace models {
namespace {

// 2^32 angle units divided by 360 degrees. 37.6 degrees gives 448585473.14 units, stored as
// 448585473.
constexpr double kAngleUnitsPerDegree = 11930464.711111112;
// Descriptions are a few hundred bytes; anything near this is not one.
constexpr std::uint32_t kDescriptionMostBytes = 4u << 20;
// Footprints hold a handful of corners.
constexpr int kMostFootprintPoints = 100000;
constexpr char16_t kXmlSource[] = u"xml";

// The fraction is cut toward zero. The limits are tested on the double because converting an
// out-of-range double to an integer is undefined: 180 degrees is 2147483648 units, one more than
// fits, and becomes 2147483647.
std::int32_t degreesToAngle(double degrees) {
  const double units = std::trunc(degrees * kAngleUnitsPerDegree);
  // Written as a negated comparison so that NaN, which compares false with everything, also ends
  // here and never reaches the cast.
  if (!(units > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (units > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(units);
}

bool isNumberGap(char16_t c) { return c == u' ' || c == u'\t' || c == u',' || c == u';'; }

// Reads the numbers of a text; false unless it holds exactly `count` of them.
bool readNumbers(const char16_t* text, double* out, int count) {
  // "37.6, 55.75" with count 2 succeeds, since the comma counts as a gap; with count 1 it fails on
  // the text left over. On failure, out may already hold some of the numbers.
  const char16_t* at = text;
  for (int k = 0; k < count; ++k) {
    while (*at && isNumberGap(*at)) ++at;
    const char16_t* end = nullptr;
    out[k] = wstr_ToDouble(at, &end);
    // An end pointer that has not moved means no number was found, as in an empty text.
    if (!end || end == at) return false;
    at = end;
  }
  while (*at && isNumberGap(*at)) ++at;
  return *at == 0;
}

// The parsed document with its index, freed with the reader.
class DescriptionDocument {
 public:
  DescriptionDocument() { cXmlDoc_Init(&m_document); }
  ~DescriptionDocument() { cXmlDoc_Clear(&m_document); }
  // A copy would share the parsed document and clear it a second time.
  DescriptionDocument(const DescriptionDocument&) = delete;
  DescriptionDocument& operator=(const DescriptionDocument&) = delete;

  // False when the text does not parse, the index cannot be built or ModelDescr is absent. A
  // missing region or geo_parts only leaves its index negative, for readDescription to judge.
  bool parse(const std::u16string& text) {
    std::int32_t line = 0;
    if (!cXmlDoc_Parse(&m_document, text.c_str(), kXmlSource, &line) || !cXmlDoc_BuildIndex(&m_document)) return false;
    m_root = cXmlDoc_FindElement(kXmlSource, u"ModelDescr", &m_document, nullptr, nullptr);
    m_region = cXmlDoc_FindElement(kXmlSource, u"region", &m_document, nullptr, nullptr);
    m_parts = cXmlDoc_FindElement(kXmlSource, u"geo_parts", &m_document, nullptr, nullptr);
    return m_root >= 0;
  }
  bool hasRegion() const { return m_region >= 0; }

  // Null stands for both a missing element and a missing attribute, so callers need not test the
  // element first.
  const char16_t* text(std::int32_t element, const char16_t* name) const {
    cXmlValue value;
    if (element < 0 || !cXmlDoc_GetAttribute(&value, element, &m_document, name, 4)) return nullptr;
    return value.text;
  }
  const char16_t* region(const char16_t* name) const { return text(m_region, name); }
  std::int32_t parts() const { return m_parts; }

 private:
  cXmlDoc m_document;
  std::int32_t m_root = -1, m_region = -1, m_parts = -1;
};

// DecodeModelDescription turns each fault into its own log line.
enum class DescriptionFault { kNone, kNotLoaded, kWrongStructure, kIncorrectHeight };

// A number of the region: missing stays missing; a text that is no number
// fails the load.
bool regionNumber(const DescriptionDocument& document, const char16_t* name, double* out) {
  const char16_t* text = document.region(name);
  // Leaves *out untouched, so the value set beforehand serves as the default.
  if (!text) return true;
  return readNumbers(text, out, 1);
}

// Fills the record step by step, so after a fault it may be partly changed. The height test relies
// on record->height and record->propHeight arriving as kModelValueMissing, because absent
// attributes do not reset them.
DescriptionFault readDescription(const std::u16string& text, bool wide, ModelRecord* record) {
  DescriptionDocument document;
  if (!document.parse(text)) return DescriptionFault::kNotLoaded;
  if (!document.hasRegion()) return DescriptionFault::kWrongStructure;
  // The preset marks edges that are absent: these give wrong structure below, while an edge with
  // unreadable text gives not loaded.
  double edges[4] = {kModelValueMissing, kModelValueMissing, kModelValueMissing, kModelValueMissing};
  const char16_t* const edgeNames[4] = {u"west", u"south", u"east", u"north"};
  double common = 0;
  for (int k = 0; k < 4; ++k)
    if (!regionNumber(document, edgeNames[k], &edges[k])) return DescriptionFault::kNotLoaded;
  if (!regionNumber(document, u"height", &record->height) ||
      !regionNumber(document, u"propHeight", &record->propHeight) ||
      !regionNumber(document, u"angle", &record->angle) || !regionNumber(document, u"socle", &record->socle) ||
      (!wide && !regionNumber(document, u"common", &common)))
    return DescriptionFault::kNotLoaded;
  const char16_t* name = document.region(wide ? u"nameLoc" : u"name");
  const char16_t* second = wide ? document.region(u"nameEng") : nullptr;
  if (!name || (wide && !second)) return DescriptionFault::kWrongStructure;
  for (double edge : edges)
    if (edge == kModelValueMissing) return DescriptionFault::kWrongStructure;
  const bool noHeight = record->height == kModelValueMissing && record->propHeight == kModelValueMissing;
  // Either height or propHeight is enough. The wide form must have one; the single-byte form needs
  // one only when common is 1, so with common="0" both may stay missing.
  if (noHeight && (wide || common == 1)) return DescriptionFault::kIncorrectHeight;
  record->name = name;
  if (wide) {
    record->secondName = second;
    record->hasSecondName = true;
  }
  record->box = {degreesToAngle(edges[0]), degreesToAngle(edges[1]), degreesToAngle(edges[2]),
                 degreesToAngle(edges[3])};
  if (wide && document.parts() >= 0) {
    for (int i = 0; i < kMostFootprintPoints; ++i) {
      // Points are numbered without gaps: with Center0, Center1 and Center3 present, reading ends
      // at the missing Center2 and two points are kept. They are appended to whatever the
      // footprint already holds.
      const std::u16string key = u"Center" + platform::win::utf8ToUtf16(std::to_string(i));
      const char16_t* point = document.text(document.parts(), key.c_str());
      double lonLat[2];
      if (!point) break;
      if (!readNumbers(point, lonLat, 2)) return DescriptionFault::kNotLoaded;
      record->footprint.push_back({degreesToAngle(lonLat[0]), degreesToAngle(lonLat[1])});
    }
  }
  return DescriptionFault::kNone;
}

}  // namespace

bool ReadModelDescription(const std::string& path, ModelRecord* record, std::string* log) {
  cStdFile file;
  cStdFile_InitPath(&file, path.c_str(), false);
  const bool opened = cStdFile_OpenRead(&file);
  const std::uint32_t size = opened ? cStdFile_GetSize(&file) : kStdFileFailure;
  cArray bytes;
  cArray_Init(&bytes, 1, 4096);
  // The size is checked before reading, so a file above 4194304 bytes is refused without being
  // loaded.
  const bool read =
      opened && size != kStdFileFailure && size <= kDescriptionMostBytes && cStdFile_ReadAll(&file, &bytes, false);
  // The bytes are copied out before the array is freed, and both array and file are released ahead
  // of the early returns below.
  const std::string content = read ? std::string(static_cast<const char*>(bytes.items), bytes.count) : std::string();
  cArray_Free(&bytes);
  cStdFile_Free(&file);
  if (!opened) {
    *log += "\tError! XML file '" + path + "' is not open.\n";
    return false;
  }
  if (!read) {
    *log += "\tError! XML file '" + path + "' is not accessible.\n";
    return false;
  }
  return DecodeModelDescription(content, path, record, log);
}

bool DecodeModelDescription(const std::string& content, const std::string& path, ModelRecord* record,
                            std::string* log) {
  // The casts matter where char is signed, since byte 0xFF would then compare as -1. The mark
  // selects both the decoding and the set of attribute names readDescription expects.
  const bool wide = content.size() >= 2 && static_cast<std::uint8_t>(content[0]) == 0xFF &&
                    static_cast<std::uint8_t>(content[1]) == 0xFE;
  std::u16string text;
  if (wide) {
    // Starts after the mark and joins low byte first: 22 04 becomes 0x0422. An odd last byte is
    // dropped.
    for (std::size_t at = 2; at + 1 < content.size(); at += 2)
      text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(content[at]) |
                                           static_cast<std::uint8_t>(content[at + 1]) << 8));
  } else {
    text = platform::win::toUtf16(content, 1251);
  }
  switch (readDescription(text, wide, record)) {
    case DescriptionFault::kNone:
      // The path is stored only on success; on failure a line is appended to the log, keeping
      // earlier entries.
      record->path = platform::win::utf8ToUtf16(path);
      return true;
    case DescriptionFault::kNotLoaded: *log += "\tError! XML file '" + path + "' is not loaded.\n"; break;
    case DescriptionFault::kWrongStructure: *log += "\tError! XML file '" + path + "' has wrong structure.\n"; break;
    case DescriptionFault::kIncorrectHeight:
      *log += "\tError! XML file '" + path + "' has incorrect height record.\n";
      break;
  }
  return false;
}

}  // namespace models
