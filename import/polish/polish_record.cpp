/*
 * Gathers the key lines, parts and level geometry of one map object in a PolishObjectRecord that
 * reset() makes ready for the next object. PolishReadObjectKey is the entry for lines: a few keys
 * go straight into fields, and the others are stored by addLine and then interpreted into fields
 * as well. keyIndex ties each known key to its latest stored line, which keyValue looks up. Parts
 * are opened with PolishNextPart before nodes are added, and heights come after the nodes they
 * refer to. levelsCount must be set before an "EndLevel=" line is read, since it limits that
 * value.
 */
#include "import/polish/polish_record.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The position of a name is its PolishKey value, so both orders must change together. Names are
// lower case because the lookup compares them with lowered text.
constexpr const char* kKeyNames[kPolishKeyCount] = {
    "city",  "cityname", "countryname", "districtname", "dontfind",     "housenumber", "label",   "regionname",
    "roadid", "routeparam", "routeparamext", "streetdesc", "email",   "fax",         "phone",   "webpage",
    "text",  "buildpicture", "roadpicture", "paidpoi",   "floors",       "towndistrict"};

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

std::string_view keyOfLine(std::string_view line) {
  const std::size_t equals = line.find('=');
  return equals == std::string_view::npos ? line : line.substr(0, equals);
}

// "CityIdx=" replaced by the names of the city, its region and the region's
// country; false when the city is not defined.
bool expandCityIndex(PolishObjectRecord& record, const char* value, const PolishAddressTables& tables) {
  const std::int32_t number = PolishInteger(value, -1);
  // Larger numbers would wrap in the 16-bit cast, where 65537 would find city 1.
  if (number < 0 || number > 0xFFFF) return false;
  const ConvTextLine* city = NumberedNameFind(tables.cities, static_cast<std::uint16_t>(number));
  if (!city) return false;
  record.addLine("CityName=" + city->text);
  // The value of a city is its region's number, and the value of a region its country's number.
  const ConvTextLine* region = NumberedNameFind(tables.regions, static_cast<std::uint16_t>(city->value));
  const ConvTextLine* country =
      region ? NumberedNameFind(tables.countries, static_cast<std::uint16_t>(region->value)) : nullptr;
  // Region and country are added as a pair or not at all; a broken chain leaves the city name
  // alone.
  if (region && country) {
    record.addLine("RegionName=" + region->text);
    record.addLine("CountryName=" + country->text);
  }
  return true;
}

// The keys read from a stored line.
void interpretStoredLine(PolishObjectRecord& record, const std::string& line) {
  const char* text = line.c_str();
  if (const char* v = PolishKeyValue(text, "RoadID=")) {
    record.roadId = PolishInteger(v, 0);
  } else if (const char* v = PolishKeyValue(text, "RouteParam=")) {
    const PolishRouteParam param = PolishParseRouteParam(v);
    record.speedClass = param.speedClass;
    record.roadClass = param.roadClass;
    // Replaces the ten flags but keeps the extension bit, so "RouteParamExt=" may come before or
    // after this line.
    record.routeFlags = (record.routeFlags & kPolishRouteExt) | param.flags;
  } else if (const char* v = PolishKeyValue(text, "RouteParams=")) {
    const PolishRouteParam param = PolishParseRouteParam(v);
    record.speedClass = param.speedClass;
    record.roadClass = param.roadClass;
    record.routeFlags = (record.routeFlags & kPolishRouteExt) | param.flags;
  } else if (const char* v = PolishKeyValue(text, "RouteParamExt=")) {
    if (PolishInteger(v, 0) != 0) record.routeFlags |= kPolishRouteExt;
  } else if (const char* v = PolishKeyValue(text, "RoadSign=")) {
    // A malformed value leaves the signs as they were, so the result needs no check.
    PolishParseRoadSign(v, record.signDirections, record.signNumbers);
  } else if (const char* v = PolishKeyValue(text, "KWRoadSpeed=")) {
    record.hasRoadSpeed = true;
    record.roadSpeed = PolishInteger(v, 0);
  } else if (const char* v = PolishKeyValue(text, "KWRoadClass=")) {
    record.kwRoadClass = PolishInteger(v, 0);
  } else if (const char* v = PolishKeyValue(text, "KWRoadMarker=")) {
    record.kwRoadMarker = PolishInteger(v, 0);
  } else if (const char* v = PolishKeyValue(text, "Numbers1=")) {
    // On failure houseNumbers keeps its former content, so it counts only while this flag is set.
    record.hasHouseNumbers = PolishParseHouseNumbers(v, record.houseNumbers);
  }
}

}  // namespace

// Expects a lowered name. "routeparams" shares the slot of "routeparam", so keyValue finds
// whichever spelling was stored last.
int PolishKeyIndexOf(std::string_view lowerName) {
  for (int i = 0; i < kPolishKeyCount; ++i) {
    if (lowerName == kKeyNames[i]) return i;
  }
  return lowerName == "routeparams" ? static_cast<int>(PolishKey::kRouteParam) : -1;
}

PolishObjectRecord::PolishObjectRecord() {
  // Set here and not in reset(), so the level data outlasts the single object.
  std::fill(std::begin(levelBits), std::end(levelBits), -1);
  std::fill(std::begin(levelObjects), std::end(levelObjects), 0);
  reset();
}

void PolishObjectRecord::reset() {
  keyLines.clear();
  furtherLines.clear();
  typeCode = 0;
  headerLine = 0;
  endLevel = -1;
  speedClass = roadClass = -1;
  routeFlags = 0;
  signDirections[0] = signDirections[1] = kPolishNoSignDirection;
  signNumbers[0] = signNumbers[1] = 0;
  // Clearing up to lastPart is enough: nodes go to the current part, and RecordAddHeight adds
  // nothing to an empty one. lastPart must therefore be reset after this loop.
  for (int i = 0; i <= lastPart && i < kPolishPartsMax; ++i) parts[static_cast<std::size_t>(i)].clear();
  lastPart = -1;
  for (auto& geometry : levelGeometry) geometry.clear();
  keyIndex.fill(-1);
  hasEntryPoint = false;
  entryLat = entryLon = 0;
  dirIndicator = 0;
  hasHouseNumbers = false;
  houseNumbers = {};
  hasRoadSpeed = false;
  roadSpeed = kwRoadClass = kwRoadMarker = roadId = 0;
  hasRoutingNodes = false;
}

// The pointer leads into the stored line, so use it before the record takes more lines or is
// reset. Null means the key is absent or its line has no "=".
const char* PolishObjectRecord::keyValue(PolishKey key) const {
  const int index = keyIndex[static_cast<std::size_t>(key)];
  if (index < 0 || static_cast<std::size_t>(index) >= keyLines.size()) return nullptr;
  const std::string& line = keyLines[static_cast<std::size_t>(index)];
  const std::size_t equals = line.find('=');
  return equals == std::string::npos ? nullptr : line.c_str() + equals + 1;
}

bool PolishObjectRecord::addLine(std::string_view line) {
  if (keyLines.size() >= kPolishKeyLinesMax) return false;
  keyLines.emplace_back(line.substr(0, kPolishKeyLineLength));
  const int key = PolishKeyIndexOf(lowerAscii(keyOfLine(keyLines.back())));
  // The index is held in 8 signed bits, so kPolishKeyLinesMax must not exceed 128. A repeated key
  // keeps both lines but points to the newer one.
  if (key >= 0) keyIndex[static_cast<std::size_t>(key)] = static_cast<std::int8_t>(keyLines.size() - 1);
  return true;
}

// lastPart starts at -1, so the first call opens part 0. When all parts are used it returns 0 and
// the last part stays current.
int PolishNextPart(PolishObjectRecord& record) {
  if (record.lastPart >= kPolishPartsMax - 1) return 0;
  ++record.lastPart;
  return 1;
}

// Nodes before the first PolishNextPart are dropped. Add them by ascending point index, since
// RecordAddHeight searches the list in that order.
void RecordAddNode(PolishObjectRecord& record, std::int32_t pointIndex, std::int32_t nodeNumber) {
  if (record.lastPart < 0) return;
  record.parts[static_cast<std::size_t>(record.lastPart)].push_back({pointIndex, nodeNumber, kPolishNoHeight});
  record.hasRoutingNodes = true;
}

void RecordAddHeight(PolishObjectRecord& record, int part, std::int32_t pointIndex, std::int32_t height) {
  if (part < 0 || part >= kPolishPartsMax) return;
  std::vector<PolishPartEntry>& list = record.parts[static_cast<std::size_t>(part)];
  // Finds the first entry at or after the point. With entries at 0, 4 and 9, a height for 4 joins
  // that entry, one for 6 gets a new entry before 9, and one for 12 is dropped.
  const auto at = std::find_if(list.begin(), list.end(), [&](const PolishPartEntry& e) { return e.point >= pointIndex; });
  if (at == list.end()) return;
  if (at->point == pointIndex) {
    at->height = height;
  } else {
    list.insert(at, {pointIndex, kPolishNoNode, height});
  }
}

void RecordAddGeometry(PolishObjectRecord& record, int level, std::uint32_t kind, std::int32_t index) {
  if (level < 0 || level >= kPolishLevels) return;
  record.levelGeometry[static_cast<std::size_t>(level)].push_back(chMakeRef(index, kind));
}

const ChElementRef* RecordLevelGeometry(const PolishObjectRecord& record, int level, std::int32_t& count,
                                        std::int32_t& upperLevel) {
  count = 0;
  // An object without an end level has -1 here, so it reaches no higher than the level asked for.
  upperLevel = std::max(record.endLevel, level);
  if (level < 0 || level >= kPolishLevels) return nullptr;
  const auto& geometry = record.levelGeometry[static_cast<std::size_t>(level)];
  count = static_cast<std::int32_t>(geometry.size());
  return geometry.empty() ? nullptr : geometry.data();
}

std::string PolishTrimKeyLine(std::string_view line) {
  std::string trimmed(line);
  const std::size_t equals = trimmed.find('=');
  if (equals != std::string::npos) {
    // Blanks go after the first "=" and at the end of the line, so "Label= Foo " becomes
    // "Label=Foo". Blanks before the "=" stay and keep the key from matching.
    std::size_t value = equals + 1;
    while (value < trimmed.size() && (trimmed[value] == ' ' || trimmed[value] == '\t')) ++value;
    trimmed.erase(equals + 1, value - equals - 1);
  }
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
  return trimmed;
}

void PolishReadObjectKey(PolishObjectRecord& record, std::string_view line, const PolishAddressTables& tables) {
  // The line feed goes first, because in a "\r\n" ending the carriage return is last only after
  // that.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Such lines are kept whole and untrimmed but not interpreted, not even a "Type=" line. Checking
  // the length here also means addLine does not cut lines passed on from below.
  if (line.size() > kPolishKeyLineLength || record.keyLines.size() >= kPolishKeyLinesMax) {
    record.furtherLines.emplace_back(line);
    return;
  }
  const std::string trimmed = PolishTrimKeyLine(line);
  const char* text = trimmed.c_str();
  if (const char* v = PolishKeyValue(text, "Type=")) {
    // Read as hexadecimal with or without "0x": "0x1f" gives 31, and text without digits gives 0.
    record.typeCode = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 16));
  } else if (const char* v = PolishKeyValue(text, "EndLevel=")) {
    const std::int32_t level = PolishInteger(v, 0);
    // With three levels, an end level of 5 becomes 2.
    record.endLevel = level >= record.levelsCount ? record.levelsCount - 1 : level;
  } else if (const char* v = PolishKeyValue(text, "EntryPoint=")) {
    record.hasEntryPoint = PolishParseCoordPair(v, record.entryLat, record.entryLon) != 0;
  } else if (const char* v = PolishKeyValue(text, "DirIndicator=")) {
    record.dirIndicator = PolishInteger(v, 0);
  } else if (const char* v = PolishKeyValue(text, "CityIdx=")) {
    // When the city is not defined, the original line is stored instead, so its number is not
    // lost.
    if (!expandCityIndex(record, v, tables)) record.addLine(trimmed);
  } else if (record.addLine(trimmed)) {
    interpretStoredLine(record, trimmed);
  }
}
