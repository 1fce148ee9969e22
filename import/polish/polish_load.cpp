// The Polish reader's entry and its first pass: the header, the address
// tables, the extent and the object counts per level; then the levels, the
// working charts with their descriptors, the graphic library and the
// reader's own templates.

#include "import/polish/polish_load.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "chart/model/chart_dictionaries.h"
#include "codes/city_plan_codes.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "formats/registry/load_library.h"
#include "import/polish/detail/polish_reader.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_handle.h"

namespace polish_detail {

namespace {

constexpr double kDefaultScale = 10000;
constexpr double kGraphLibraryScale = 35.27777777777778;
constexpr std::size_t kGraphLibraryMessageSize = 16;

// "Word<n>=value" of the address tables: the entry number and the value.
bool tableKey(const std::string& line, std::string_view word, std::int32_t& number, const char*& value) {
  // A digit must follow the word at once; this keeps "CountryIdx3=1" from being taken for an entry
  // of the word "Country".
  if (!PolishStartsWith(line, word) || line.size() <= word.size() || !PolishIsDigit(line[word.size()])) return false;
  std::size_t at = word.size();
  long n = 0;
  // The number stops growing once it is 100000 or more, so a long run of digits cannot overflow.
  // Such a number then fails the 0xFFFF test below, which is needed because the tables use 16-bit
  // keys.
  for (; at < line.size() && PolishIsDigit(line[at]); ++at) n = n < 100000 ? n * 10 + (line[at] - '0') : n;
  if (at >= line.size() || line[at] != '=' || n > 0xFFFF) return false;
  number = static_cast<std::int32_t>(n);
  // Points into the buffer of the line itself, so the value may be used only while that line is
  // unchanged.
  value = line.c_str() + at + 1;
  return true;
}

}  // namespace

// Headers are matched by prefix, so text after the closing bracket does not matter. Several
// headers lead to one section, as [POI], [RGN10] and [RGN20] all do. Passive and other sections
// stay distinct results, but countData adds no object for either of them.
Section sectionOfHeader(const std::string& line) {
  const struct {
    const char* name;
    Section section;
  } kHeaders[] = {{"[IMG ID]", Section::kHeader},   {"[Countries]", Section::kCountries},
                  {"[Regions]", Section::kRegions}, {"[Cities]", Section::kCities},
                  {"[Restrict]", Section::kRestrict}, {"[POI]", Section::kPoints},
                  {"[RGN10]", Section::kPoints},    {"[RGN20]", Section::kPoints},
                  {"[POLYLINE]", Section::kLines},  {"[RGN40]", Section::kLines},
                  {"[POLYGON]", Section::kAreas},   {"[RGN80]", Section::kAreas}};
  for (const auto& h : kHeaders)
    if (PolishStartsWith(line, h.name)) return h.section;
  for (const char* passive : {"[DICTIONARY]", "[Highways]", "[ZipCodes]"})
    if (PolishStartsWith(line, passive)) return Section::kPassive;
  return Section::kOther;
}

bool isEndHeader(const std::string& line) { return PolishStartsWith(line, "[END]") || PolishStartsWith(line, "[END-"); }

// Gives the level of a "data<n>=" line, or -1 for any other line: "data2=(50.1,30.2)" gives 2,
// with points set to the "(". The level must be below kPolishLevels because callers index the
// count arrays with it and test nothing but the sign.
int dataLevel(const std::string& line, const char*& points) {
  if (!PolishStartsWith(line, "data") || line.size() < 6 || !PolishIsDigit(line[4])) return -1;
  std::size_t at = 4;
  long level = 0;
  for (; at < line.size() && PolishIsDigit(line[at]); ++at) level = level < 100 ? level * 10 + (line[at] - '0') : level;
  if (at >= line.size() || line[at] != '=' || level >= kPolishLevels) return -1;
  points = line.c_str() + at + 1;
  return static_cast<int>(level);
}

namespace {

// A value of GeneralMap= or RegionMap= that switches the kind on.
bool mapKindOn(const char* value) { return *value && *value != '0' && *value != 'n' && *value != 'N'; }

// Takes "lat,lon" with or without an opening bracket. The outputs may already be changed when the
// result is false, so the caller copies them into the header only on true.
bool readPointView(const char* value, double& lat, double& lon) {
  const char* c = value;
  while (*c == ' ' || *c == '\t' || *c == '(') ++c;
  if (!*c) return false;
  PolishParseNumber(c, lat);
  while (*c == ' ' || *c == '\t' || *c == ',') ++c;
  // The end of the text or a closing bracket here means that the longitude is missing.
  if (!*c || *c == ')') return false;
  PolishParseNumber(c, lon);
  return lat >= -88 && lat <= 88 && lon >= -180 && lon <= 180;
}

void readHeaderKey(Reader& r, const std::string& line) {
  PolishHeader& h = r.header;
  const char* text = line.c_str();
  // Stores the value and tells whether the key matched. The chain below therefore does its work
  // inside the conditions, and the branch for these text keys has an empty body. A repeated key
  // overwrites the earlier value.
  const auto textKey = [&](const char* key, std::optional<std::string>& out) {
    if (const char* v = PolishKeyValue(text, key)) {
      out = v;
      return true;
    }
    return false;
  };
  if (const char* v = PolishKeyValue(text, "ID=")) {
    h.id = PolishInteger(v, 0);
  } else if (textKey("Name=", h.name) || textKey("LocalName=", h.localName) || textKey("Copyright=", h.copyright) ||
             textKey("Country=", h.country) || textKey("MainTown=", h.mainTown) ||
             textKey("OverviewMap=", h.overviewMap) || textKey("KWDefaultTown=", h.defaultTown) ||
             textKey("KWSearchName=", h.searchName)) {
  } else if (const char* v = PolishKeyValue(text, "Codepage=")) {
    h.codePage = PolishCodePageOf(v);
  } else if (const char* v = PolishKeyValue(text, "Version=")) {
    h.version = PolishInteger(v, 1);
  } else if (const char* v = PolishKeyValue(text, "VersionSub=")) {
    h.versionSub = PolishInteger(v, 0);
  } else if (const char* v = PolishKeyValue(text, "PointView=")) {
    double lat = 0, lon = 0;
    if (readPointView(v, lat, lon)) {
      h.hasPointView = true;
      h.viewLat = lat;
      h.viewLon = lon;
    }
  } else if (PolishStartsWith(line, "LeftSideTraffic=Y") && line.size() == 17) {
    // Only the exact 17 characters "LeftSideTraffic=Y" lead here; a line with anything after the Y
    // is passed over.
    h.leftSideTraffic = true;
  } else if (const char* v = PolishKeyValue(text, "Lite=")) {
    h.lite = PolishInteger(v, 0) != 0;
  } else if (const char* v = PolishKeyValue(text, "GeneralMap=")) {
    if (!mapKindOn(v)) return;
    // The two map kinds exclude each other, and the first one read wins: bit 1 is RegionMap, bit 2
    // is GeneralMap. The later key leaves mapKind alone and only gives a warning.
    if (h.mapKind & 1)
      r.report(ConvSeverity::kWarning, ConvCode::kGeneral, "'RegionMap' already defined, 'GeneralMap' ignored");
    else h.mapKind |= 2;
  } else if (const char* v = PolishKeyValue(text, "RegionMap=")) {
    if (!mapKindOn(v)) return;
    if (h.mapKind & 2)
      r.report(ConvSeverity::kWarning, ConvCode::kGeneral, "'GeneralMap' already defined, 'RegionMap' ignored");
    else h.mapKind |= 1;
  } else if (const char* v = PolishKeyValue(text, "Levels=")) {
    r.record.levelsCount = PolishInteger(v, 0);
  } else {
    int level = 0;
    std::int32_t bits = 0;
    // Reached only by lines that matched none of the keys above. An unknown header key comes back
    // as kNotLevel and is passed over without a message.
    switch (PolishParseLevelKey(text, level, bits)) {
      case PolishLevelKey::kLevel: r.record.levelBits[level] = bits; break;
      case PolishLevelKey::kBad:
        r.reportAtLine(ConvSeverity::kFatal, ConvCode::kDamagedInput, ConvFormat("cannot read scale level: %s", text));
        break;
      case PolishLevelKey::kNotLevel: break;
    }
  }
}

void readTableKey(Reader& r, Section section, const std::string& line) {
  std::int32_t number = 0;
  const char* value = nullptr;
  // Uses number and value by reference, so it may run only after tableKey has filled them. A
  // parent is stored only if the entry itself was read before; otherwise the line has no effect.
  const auto parentOf = [&](PolishNumberedNames& table) {
    if (ConvTextLine* entry = NumberedNameFind(table, static_cast<std::uint16_t>(number)))
      entry->value = static_cast<std::uint16_t>(PolishInteger(value, 0));
  };
  switch (section) {
    case Section::kCountries:
      if (tableKey(line, "Country", number, value))
        NumberedNameAdd(r.tables.countries, static_cast<std::uint16_t>(number), value);
      break;
    case Section::kRegions:
      // The number in the key is that of the region and the value is its country: "CountryIdx3=2"
      // gives region 3 the parent 2. The cities below refer to their regions in the same way.
      if (tableKey(line, "CountryIdx", number, value)) parentOf(r.tables.regions);
      else if (tableKey(line, "Region", number, value))
        NumberedNameAdd(r.tables.regions, static_cast<std::uint16_t>(number), value);
      break;
    case Section::kCities:
      if (tableKey(line, "RegionIdx", number, value)) parentOf(r.tables.cities);
      else if (tableKey(line, "City", number, value))
        NumberedNameAdd(r.tables.cities, static_cast<std::uint16_t>(number), value);
      break;
    default: break;
  }
}

// Widens the extent by every coordinate pair, whatever the section, and counts objects for the
// chart sizes. Each pair of a point section is a point of its own, while a line or area section
// adds one object per data line, however many pairs it has.
void countData(Reader& r, Section section, int level, const char* points) {
  std::int32_t count = 0;
  double lat = 0, lon = 0;
  for (const char* c = points; PolishParseCoordPair(c, lat, lon);) {
    ++count;
    r.maxLat = std::max(r.maxLat, lat);
    r.minLat = std::min(r.minLat, lat);
    r.maxLon = std::max(r.maxLon, lon);
    r.minLon = std::min(r.minLon, lon);
  }
  // The longest data line of the file sets the size of the point buffer that loadInto reserves
  // before the second pass.
  r.longestData = std::max(r.longestData, count);
  const auto at = static_cast<std::size_t>(level);
  if (section == Section::kPoints) r.pointCounts[at] += count;
  else if (section == Section::kLines) r.lineCounts[at] += 1;
  else if (section == Section::kAreas) r.areaCounts[at] += 1;
}

void countEndLevel(Reader& r, Section section, const char* value) {
  // Limits the value to the last level, since it is used below as an index into the count arrays.
  const std::int32_t end = std::min(PolishInteger(value, 0), kPolishLevels - 1);
  // Level 0 is left out, and the levels above it get one more object each: EndLevel=3 adds one to
  // levels 1, 2 and 3. A value of 0 or less adds nothing.
  for (std::int32_t level = 1; level <= end; ++level) {
    const auto at = static_cast<std::size_t>(level);
    if (section == Section::kPoints) r.pointCounts[at] += 1;
    else if (section == Section::kLines) r.lineCounts[at] += 1;
    else if (section == Section::kAreas) r.areaCounts[at] += 1;
  }
}

// A negative level means the single chart: "map.mp" gives "map.mp.dcf". For a chart per level the
// last two characters are replaced by a letter, so level 0 gives "map.A.dcf" and level 2 gives
// "map.C.dcf".
std::string chartNameOf(const Reader& r, int level) {
  if (level < 0) return r.path + ".dcf";
  const std::string stem = r.path.size() >= 2 ? r.path.substr(0, r.path.size() - 2) : std::string();
  return stem + static_cast<char>('A' + level) + ".dcf";
}

bool levelHasObjects(const Reader& r, int level) {
  const auto at = static_cast<std::size_t>(level);
  return r.pointCounts[at] + r.lineCounts[at] + r.areaCounts[at] > 0;
}

// Each slot is set to null after closing, so a second call finds nothing to close and the caller's
// array keeps no handle to a closed chart.
void closeCharts(Reader& r) {
  for (int i = 0; i < kPolishChartSlots; ++i) {
    if (r.charts[i]) Load_CloseChart(r.charts[i]);
    r.charts[i] = nullptr;
  }
  r.chartCount = 0;
}

_chart_* createChart(Reader& r, const std::string& name, std::int64_t points, std::int64_t lines, std::int64_t areas) {
  // The middle latitude is cut to whole degrees towards zero: an extent from 55.1 to 55.9 gives
  // 55, and one from -55.9 to -55.1 gives -55.
  const double mainLat = std::trunc((r.maxLat + r.minLat) / 2);
  std::string error;
  _chart_* chart = ConvCreateWorkChart(r.maxLat, r.minLon, mainLat, r.scale, kConvWorkChartResolution, r.dictionaryId,
                                       points, lines, areas, 0, name.c_str(), error);
  if (!chart) r.print(error);
  return chart;
}

// The dictionary's type for the attribute decides how the number is stored, so the dictionary must
// be loaded first. Only type 3 keeps a fraction; for the others 7.5 becomes 7.
void addNumber(ObjTemplate& t, const DictHandle* dictionary, std::int32_t code, double value) {
  switch (Dict_GetAttrType(Dict_AttrItemByCode(code, dictionary), dictionary) & 0xFF) {
    case 1: case 14: t.addInteger(static_cast<std::uint16_t>(code), static_cast<std::int32_t>(value)); break;
    case 3: t.addDouble(static_cast<std::uint16_t>(code), value); break;
    default: t.addSmallInteger(static_cast<std::uint16_t>(code), static_cast<std::int32_t>(value)); break;
  }
}

void addTextByAcronym(Reader& r, ObjTemplate& t, const char* acronym, const char* text) {
  const std::int16_t item = Dict_FindAttrByAcronym(acronym, r.dictionary);
  // An acronym that the dictionary does not have is left out of the template without a message.
  if (item < 0) return;
  t.addText(Dict_GetItemCode(item, r.dictionary), r.ownedTexts.texts({text}));
}

}  // namespace

const DictNode* OwnedTemplates::texts(std::initializer_list<const char*> values) {
  // The strings are copied first and their addresses taken afterwards, because a vector that still
  // grows could move them. The copies, the pointers and the node all belong to this object, so the
  // returned node must not outlive it.
  std::vector<std::string>& copies = m_texts.emplace_back(values.begin(), values.end());
  std::vector<const char*>& pointers = m_pointers.emplace_back();
  for (const std::string& text : copies) pointers.push_back(text.c_str());
  DictNode& node = m_nodes.emplace_back();
  node.type = DICT_STRING;
  node.count = static_cast<std::int16_t>(pointers.size());
  node.key = 0;
  node.name = "";
  // One text is stored directly and several through the pointer array; a reader of the node has to
  // look at count to know which member holds the value.
  if (pointers.size() == 1) node.value.text = pointers[0];
  else node.value.texts = pointers.data();
  return &node;
}

// Without the chart-per-level flag every valid level leads to slot 0. With it the result may also
// be null, since a level without objects or without bits gets no chart, so callers have to test
// it.
_chart_* Reader::chartOfLevel(int level) const {
  if (level < 0 || level >= kPolishLevels) return nullptr;
  return (flags & kPolishFlagChartPerLevel) ? charts[level] : charts[0];
}

void Reader::print(const std::string& text) const { ConvPrint(job, text.c_str()); }

void Reader::report(ConvSeverity severity, ConvCode code, const std::string& text) const {
  ConvReport(job, ConversionMessage(severity, code, text).inFile(path));
}

// Adds the number of the line being read in the current pass; report above is for messages that
// concern the file as a whole.
void Reader::reportAtLine(ConvSeverity severity, ConvCode code, const std::string& text) const {
  ConvReport(job, ConversionMessage(severity, code, text).inFile(path).atLine(static_cast<std::uint64_t>(lineNumber)));
}

void waitCursor(const Reader& r, bool on) {
  if (r.job.waitCursor) r.job.waitCursor(on);
}

void secondPassLine(const Reader& r) {
  if (r.secondPassLine) r.secondPassLine(r.lineNumber);
}

std::string companionPathOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder name and is no extension: "maps.v2/town" gives
  // "maps.v2/town.noturn", while "town.mp" gives "town.noturn".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".noturn";
  return path.substr(0, dot) + ".noturn";
}

// Fills the header, the address tables, the extent and the counts that createCharts needs before
// any object can be built. It builds nothing itself, and leaves the stream at its end, so loadInto
// has to rewind it.
bool readFirstPass(Reader& r) {
  Section section = Section::kNone;
  r.lineNumber = 0;
  while (std::getline(r.file, r.line)) {
    ++r.lineNumber;
    // The file is opened in binary mode, so the carriage return of a Windows line end is still
    // there and would otherwise become part of the values.
    if (!r.line.empty() && r.line.back() == '\r') r.line.pop_back();
    const std::string& line = r.line;
    if (line.empty()) continue;
    if (line[0] == '[') {
      // An end header does not change the section; it stays in force until the next opening
      // header.
      if (!isEndHeader(line)) section = sectionOfHeader(line);
      continue;
    }
    if (section == Section::kHeader) {
      readHeaderKey(r, line);
    } else if (section == Section::kCountries || section == Section::kRegions || section == Section::kCities) {
      readTableKey(r, section, line);
    }
    const char* points = nullptr;
    if (const int level = dataLevel(line, points); level >= 0) {
      countData(r, section, level, points);
    } else if (const char* v = PolishKeyValue(line.c_str(), "EndLevel=")) {
      countEndLevel(r, section, v);
    } else if (PolishKeyValue(line.c_str(), "HouseNumber=")) {
      // A house number can give an address point in addition to the object itself, so level 0 is
      // counted one point larger.
      r.pointCounts[0] += 1;
    }
  }
  r.lineCount = r.lineNumber;
  // Negative bits mark a level that was not given. Zero in smallestBits means that no value has
  // been taken yet, so the first level given is always accepted.
  for (const std::int32_t bits : r.record.levelBits)
    if (bits >= 0 && (r.header.smallestBits == 0 || bits < r.header.smallestBits)) r.header.smallestBits = bits;
  // Reaching the end of the file sets only the end and fail states; bad() tells a real read error
  // from that normal end.
  return !r.file.bad();
}

void deriveLevels(Reader& r) {
  if (!(r.flags & kPolishFlagDeriveLevels)) return;
  std::int32_t* bits = r.record.levelBits;
  std::int32_t derived = 0;
  // Starts at the last declared level, replacing its bits, and goes down by 2 per level until 12
  // or less is reached or the levels run out. With Levels=3 and Level1=16, level 2 gets 14 and
  // level 3 gets 12, where it stops. Fewer than two levels leave nothing to derive from.
  for (std::int32_t count = r.record.levelsCount; count >= 2 && count < kPolishLevels; ++count) {
    bits[count - 1] = bits[count - 2] - 2;
    derived = bits[count - 1];
    if (derived <= 12) break;
  }
  // The header must carry the new smallest value before createCharts passes it to the chart
  // descriptors.
  if (derived != 0) r.header.smallestBits = derived;
}

bool createCharts(Reader& r) {
  // Clears the caller's slots first, so that closeCharts after a failure meets only charts made
  // here.
  for (int i = 0; i < kPolishChartSlots; ++i) r.charts[i] = nullptr;
  r.chartCount = 0;
  if (r.flags & kPolishFlagChartPerLevel) {
    for (int level = 0; level < kPolishLevels; ++level) {
      // A level needs both its bits and at least one counted object to get a chart; its slot stays
      // null otherwise.
      if (r.record.levelBits[level] < 0 || !levelHasObjects(r, level)) continue;
      const auto at = static_cast<std::size_t>(level);
      r.charts[level] = createChart(r, chartNameOf(r, level), r.pointCounts[at], r.lineCounts[at], r.areaCounts[at]);
      if (!r.charts[level]) {
        // One failed level gives up the whole load, so the charts already made for lower levels
        // are closed too.
        closeCharts(r);
        return false;
      }
      // This is the highest used slot plus one, not the number of charts: with objects on levels 0
      // and 2 only it is 3, and slot 1 is null. Loops up to chartCount therefore test each slot.
      r.chartCount = level + 1;
    }
  } else {
    std::int64_t points = 0, lines = 0, areas = 0;
    for (int level = 0; level < kPolishLevels; ++level) {
      // Levels without bits are left out of the sums, by the same rule as for separate charts.
      if (r.record.levelBits[level] < 0) continue;
      const auto at = static_cast<std::size_t>(level);
      points += r.pointCounts[at];
      lines += r.lineCounts[at];
      areas += r.areaCounts[at];
    }
    if (points + lines + areas > 0) {
      r.charts[0] = createChart(r, chartNameOf(r, -1), points, lines, areas);
      if (!r.charts[0]) return false;
      r.chartCount = 1;
    }
  }
  if (r.chartCount == 0) {
    r.report(ConvSeverity::kError, ConvCode::kNothingLoaded, "MP: nothing to load");
    return false;
  }
  r.header.flags = r.flags;
  for (int i = 0; i < r.chartCount; ++i)
    if (r.charts[i]) ConvMapDescriptor(r.charts[i], r.header);
  return true;
}

void openGraphicLibrary(Reader& r) {
  if (!(r.flags & kPolishFlagLevelScales)) return;
  const char* name = dictionary::textAt(SchemeFind("graphlib", r.scheme), 0);
  if (name && *name) {
    std::string file = name;
    // The tail is exactly the last four characters, so testing how it starts tests how the name
    // ends. "city" becomes "city.shm", and a name without any slash is then looked for through
    // ConvAppFilePath.
    const std::string tail = file.size() >= 4 ? file.substr(file.size() - 4) : std::string();
    if (!PolishStartsWith(tail, ".shm") && !PolishStartsWith(tail, ".dic")) file += ".shm";
    if (file.find_first_of("/\\") == std::string::npos) file = ConvAppFilePath(file.c_str());
    r.graphLibrary = GraphDict_Open(file.c_str(), kGraphLibraryScale, nullptr, kGraphLibraryMessageSize);
  }
  // Covers both a missing name and a failed opening. Clearing the flag lets the load go on without
  // level scales, and code after this point does not find the flag set without a library.
  if (!r.graphLibrary) {
    r.print("*warning: cannot create intermediate scale levels - no graphic library");
    r.flags &= ~kPolishFlagLevelScales;
  }
}

void prepareTemplates(Reader& r) {
  // These values hold unless SchemeLabelSettings replaces them from the scheme, so that call has
  // to come before the address template is filled.
  const char* colour = "#7A3105";
  double fontHeight = 7.0;
  std::int32_t justH = 3, justV = 2, scaMin = 10000;
  SchemeLabelSettings(r.scheme, colour, fontHeight, justH, justV, scaMin);
  ObjTemplate& address = r.addressTemplate;
  address.objectClass = city_plan::kClassAddressPoint;
  addNumber(address, r.dictionary, city_plan::kAttrHorizontalAlignment, justH);
  addNumber(address, r.dictionary, city_plan::kAttrVerticalAlignment, justV);
  addNumber(address, r.dictionary, city_plan::kAttrFontHeight, fontHeight);
  addNumber(address, r.dictionary, city_plan::kAttrMinimumScale, scaMin);
  addTextByAcronym(r, address, "rgbnam", colour);
  addTextByAcronym(r, address, "NUMBER", "{{HouseNumber}}");
  addTextByAcronym(r, address, "STRNAM", "{{StreetDesc}}");
  addTextByAcronym(r, address, "DSTNAM", "{{DistrictName}}");
  addTextByAcronym(r, address, "TWNNAM", "{{CityName}}");
  addTextByAcronym(r, address, "TERNAM", "{{CountryName}}");
  addTextByAcronym(r, address, "REGNAM", "{{RegionName}}");

  ObjTemplate& point = r.defaultPointTemplate;
  point.objectClass = city_plan::kClassPointOfInterest;
  addNumber(point, r.dictionary, city_plan::kAttrDrawingPriority, 906);
  const struct {
    std::uint16_t code;
    std::initializer_list<const char*> texts;
  } pointTexts[] = {{city_plan::kAttrName, {"{{Label}}"}},
                    {city_plan::kAttrHouseNumber, {"{{HouseNumber}}"}},
                    {city_plan::kAttrStreetName, {"{{StreetDesc}}"}},
                    {city_plan::kAttrDistrictName, {"{{DistrictName}}"}},
                    {city_plan::kAttrCityName, {"{{CityName}}"}},
                    {city_plan::kAttrCountryName, {"{{CountryName}}"}},
                    {city_plan::kAttrRegionName, {"{{RegionName}}"}},
                    {city_plan::kAttrPhone, {"{{Phone}}"}},
                    {city_plan::kAttrFax, {"{{Fax}}"}},
                    {city_plan::kAttrWebsite, {"{{WebPage}}"}},
                    {city_plan::kAttrEMail, {"{{Email}}", "{{E-mail}}"}},
                    {city_plan::kAttrInformation, {"{{Text}}"}}};
  // An attribute may have more than one text, as the e-mail does with its two spellings; texts()
  // then stores them as one list under a single attribute code.
  for (const auto& entry : pointTexts) point.addText(entry.code, r.ownedTexts.texts(entry.texts));

  // The templates for lines and areas serve types that the scheme has no entry for, and only when
  // placeholders are asked for. The default point template is used for such types without that
  // flag as well.
  r.lineTemplate.objectClass = city_plan::kClassUnmappedLine;
  addNumber(r.lineTemplate, r.dictionary, city_plan::kAttrHiddenMark, 1);
  r.areaTemplate.objectClass = city_plan::kClassUnmappedArea;
  addNumber(r.areaTemplate, r.dictionary, city_plan::kAttrHiddenMark, 1);
  r.restrictionTemplate.objectClass = city_plan::kClassTurnRestriction;
  addNumber(r.restrictionTemplate, r.dictionary, city_plan::kAttrHiddenMark, 1);
}

// Reads the scheme's entries for a type once and keeps them, so later objects of the type cost
// only a lookup. A type without entries is kept as an empty list, which the build functions take
// as unknown.
const TypeEntries& entriesOf(Reader& r, const std::string& typeName) {
  const auto found = r.typeEntries.find(typeName);
  if (found != r.typeEntries.end()) return found->second;
  TypeEntries& made = r.typeEntries[typeName];
  const int count = SchemeEntryCount(r.scheme, typeName.c_str());
  // Sized before the loop, so each template is filled in its final place and no entry moves while
  // it is being made.
  made.entries.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TypeEntries::Entry& entry = made.entries[static_cast<std::size_t>(i)];
    const DictNode* node = SchemeEntryTemplate(r.job, entry.objTemplate, typeName.c_str(), r.scheme, i, r.dictionary);
    // A failed entry stays in the list, marked as not valid. Dropping it could leave the list
    // empty and make a type that the scheme does know look unknown.
    entry.valid = node != nullptr;
    entry.metric = node ? SchemeEntryMetric(node) : -1;
  }
  return made;
}

namespace {

DictHandle* schemeDictionary(const DictNode* scheme, std::int32_t& code) {
  // The name comes first because this call also supplies the code by which the next line looks for
  // a dictionary that is already loaded. Only when there is none is the file read.
  const std::string name = SchemeDictionaryName(scheme, code);
  if (DictHandle* loaded = ch_DictionaryById(code)) return loaded;
  return ch_LoadDictionary(ConvAppFilePath(name.c_str()).c_str());
}

// Opens the file and runs both passes; the chart count.
int loadInto(Reader& r) {
  if (!ConvInputIsAFile(r.job, r.path)) return 0;
  r.file.open(r.path, std::ios::binary);
  if (!r.file) {
    ConvReportCannotOpen(r.job, r.path);
    return 0;
  }
  r.flags &= ~kPolishFlagIgnored;
  r.companionPath = companionPathOf(r.path);
  // Only the presence of the file is tested; the temporary stream closes again at once. The flag
  // changes how buildLines and setRoadAttributes use HouseNumber=, so it must be set before the
  // second pass.
  if (std::ifstream(r.companionPath, std::ios::binary)) r.flags |= kPolishFlagExternTurns;
  if (r.scale == 0) r.scale = kDefaultScale;
  r.dictionary = schemeDictionary(r.scheme, r.dictionaryId);
  if (!r.dictionary) {
    r.report(ConvSeverity::kFatal, ConvCode::kDictionary, "cannot load dictionary 'city_plan'");
    return 0;
  }
  if (!readFirstPass(r)) return 0;
  deriveLevels(r);
  try {
    // Two places more than the longest data line are reserved. A failure is caught here, before
    // any chart has been made, so there is nothing to close.
    r.points.reserve(static_cast<std::size_t>(r.longestData) + 2);
  } catch (const std::bad_alloc&) {
    r.print("** no memory");
    return 0;
  }
  if (!createCharts(r)) return 0;
  openGraphicLibrary(r);
  // The first pass ended at the end of the file with the fail state set, and seekg does nothing in
  // that state, so it is cleared before going back to the start.
  r.file.clear();
  r.file.seekg(0);
  r.schemeCodePage = SchemeCodePage(r.scheme);
  ConvProgressStart(r.job, "Loading...", r.lineCount);
  waitCursor(r, true);
  // Must come before the second pass, whose objects are built from these templates, and after the
  // dictionary is loaded, since that decides the type of each number.
  prepareTemplates(r);
  readSecondPass(r);
  finishCharts(r);
  return r.chartCount;
}

}  // namespace

int loadPolishMap(ConversionJob& job, const char* path, _chart_* charts[kPolishChartSlots], const DictNode* scheme,
                  double scale, std::uint32_t flags, const std::function<void(std::int32_t)>& secondPassLine) {
  // Leaves before the progress setting is changed, so there is nothing to restore on this path.
  if (!path || !charts) return 0;
  const int previousProgress = ConvEnableProgress(job, (flags & kPolishFlagProgress) ? 1 : 0);
  Reader r(job);
  r.path = path;
  r.charts = charts;
  r.scheme = scheme;
  r.scale = scale;
  r.flags = flags;
  r.secondPassLine = secondPassLine;
  r.startMs = ConversionClockMs(job);
  int count = 0;
  try {
    count = loadInto(r);
  } catch (const std::bad_alloc&) {
    // Running out of memory in the middle of a pass gives up all charts and counts as nothing
    // loaded. The clean-up below then runs just as it does after a normal load.
    closeCharts(r);
    count = 0;
  }
  if (r.graphLibrary) GraphDict_Close(r.graphLibrary);
  waitCursor(r, false);
  ConvEnableProgress(job, previousProgress);
  return count;
}

}  // namespace polish_detail

int LoadPolishMap(ConversionJob& job, const char* path, _chart_* charts[kPolishChartSlots], const DictNode* scheme,
                  double scale, std::uint32_t flags, const std::function<void(std::int32_t)>& secondPassLine) {
  return polish_detail::loadPolishMap(job, path, charts, scheme, scale, flags, secondPassLine);
}
