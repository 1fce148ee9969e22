#pragma once
// The object record of the Polish reader: what one [POI], [POLYLINE] or
// [POLYGON] section holds while it is read (its key lines, the values of the
// special keys, the routing-node and height lists of its parts and its
// geometry per level), and the key parser that fills it from the section's
// lines. One record serves a whole file; it is reset before each object.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/model/chart_types.h"
#include "import/polish/polish_lists.h"
#include "import/polish/polish_parse.h"

inline constexpr int kPolishLevels = 10;
inline constexpr std::size_t kPolishKeyLinesMax = 32;
inline constexpr std::size_t kPolishKeyLineLength = 511;  // characters of a stored line
inline constexpr int kPolishPartsMax = 256;
inline constexpr std::int32_t kPolishNoHeight = -32000;
inline constexpr std::int32_t kPolishNoNode = -1;

// The keys whose line the record indexes (placeholders name them in any
// letter case).
enum class PolishKey : int {
  kCity, kCityName, kCountryName, kDistrictName, kDontFind, kHouseNumber, kLabel, kRegionName, kRoadId,
  kRouteParam, kRouteParamExt, kStreetDesc, kEmail, kFax, kPhone, kWebPage, kText, kBuildPicture, kRoadPicture,
  kPaidPoi, kFloors, kTownDistrict, kCount
};
inline constexpr int kPolishKeyCount = static_cast<int>(PolishKey::kCount);
// The key of a lower-case name, or -1.
int PolishKeyIndexOf(std::string_view lowerName);

// Route flag bits.
inline constexpr std::uint32_t kPolishRouteOneWay = 0x1;
inline constexpr std::uint32_t kPolishRouteExt = 0x400;

// One entry of a part's list: point index, routing-node number (-1 none),
// height in metres (-32000 none).
struct PolishPartEntry {
  std::int32_t point;
  std::int32_t node;
  std::int32_t height;
};

struct PolishObjectRecord {
  // Key lines, each "key=value" as stored (blanks after "=" and at the end
  // removed); lines that do not fit go to furtherLines.
  std::vector<std::string> keyLines;
  std::vector<std::string> furtherLines;
  std::uint32_t typeCode = 0;
  std::int32_t headerLine = 0;
  std::int32_t endLevel = -1;
  std::int32_t speedClass = -1;
  std::int32_t roadClass = -1;
  std::uint32_t routeFlags = 0;
  std::int32_t signDirections[2] = {kPolishNoSignDirection, kPolishNoSignDirection};
  std::int32_t signNumbers[2] = {0, 0};
  // Of the file: bit count per level (-1 undefined), objects made per level,
  // the Levels= count.
  std::int32_t levelBits[kPolishLevels];
  std::int32_t levelObjects[kPolishLevels];
  std::int32_t levelsCount = 0;
  std::array<std::vector<PolishPartEntry>, kPolishPartsMax> parts;
  int lastPart = -1;
  std::array<std::vector<ChElementRef>, kPolishLevels> levelGeometry;
  std::array<std::int8_t, kPolishKeyCount> keyIndex;
  // Further values of the reader.
  bool hasEntryPoint = false;
  double entryLat = 0;
  double entryLon = 0;
  std::int32_t dirIndicator = 0;
  bool hasHouseNumbers = false;
  PolishHouseNumbers houseNumbers;
  bool hasRoadSpeed = false;
  std::int32_t roadSpeed = 0;
  std::int32_t kwRoadClass = 0;
  std::int32_t kwRoadMarker = 0;
  std::int32_t roadId = 0;
  bool hasRoutingNodes = false;

  PolishObjectRecord();
  // Before each object: everything of the object cleared; the file's level
  // values stay.
  void reset();
  // The value of the key's line (after its "="), or null.
  const char* keyValue(PolishKey key) const;
  bool hasKey(PolishKey key) const { return keyValue(key) != nullptr; }
  // Stores a line (cut to 511 characters) and indexes its key; false when the
  // 32 lines are in use.
  bool addLine(std::string_view line);
};

// Opens the next part list: 1, or 0 when 256 are in use.
int PolishNextPart(PolishObjectRecord& record);
// A routing node of the current part.
void RecordAddNode(PolishObjectRecord& record, std::int32_t pointIndex, std::int32_t nodeNumber);
// A height for the part's point: kept only beside an entry of that or a
// higher point index.
void RecordAddHeight(PolishObjectRecord& record, int part, std::int32_t pointIndex, std::int32_t height);
void RecordAddGeometry(PolishObjectRecord& record, int level, std::uint32_t kind, std::int32_t index);
// The level's references (null when none), their count and the larger of
// EndLevel= and the level.
const ChElementRef* RecordLevelGeometry(const PolishObjectRecord& record, int level, std::int32_t& count,
                                        std::int32_t& upperLevel);

// The address tables of the file: entry number → name, parent number.
struct PolishAddressTables {
  PolishNumberedNames countries;
  PolishNumberedNames regions;
  PolishNumberedNames cities;
};

// The key parser of object sections: Type=, EndLevel=, EntryPoint= and
// DirIndicator= become values; every other line is stored (CityIdx= as the
// city's, region's and country's names) and the road, sign, route and house
// number keys are read from it. A line that does not fit is kept unparsed.
void PolishReadObjectKey(PolishObjectRecord& record, std::string_view line, const PolishAddressTables& tables);
// Blanks after the first "=" and at the end removed.
std::string PolishTrimKeyLine(std::string_view line);
