/*
 * Turns the towns of one map into a searchable town file, in two stages. Build empties the
 * builder, gathers towns from the map's address search, merges the package's text lists into them,
 * and lays out records, text and word entries in memory. Write then sorts the word entries,
 * derives the letter table from that order and assembles the file, so it has to follow Build. Both
 * stages share the builder: its towns must be sorted by name before a list is merged, and each
 * word entry refers to its record by byte offset.
 */
#include "kwlib/workbench/search/town_index_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "kwlib/search/search_file.h"
#include "kwlib/text/text.h"
#include "kwlib/workbench/codepage.h"
#include "kwlib/workbench/search/search_reader.h"
#include "kwlib/workbench/text.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"
#include "support/tool/printf_text.h"

namespace kwlib::workbench {

const char* const kTownListMembers[24] = {
    "settlement.txt", "Town.txt",         "NP.txt",           "CityTXT.txt",         "PGT.txt",    "cit.txt",
    "Vilage.txt",     "TownTXT.txt",      "Towns.txt",        "1TownTXT.txt",        "2TownTXT.txt", "city.txt",
    "buaare.txt",     "BldUArea_Lvl26b.txt", "BUArea.txt",    "TXT_City.txt",        "TXT_City_pos.txt", "1BldUAT.txt",
    "2BldUAT.txt",    "BUArea_Lvl26b.txt", "City_txt.txt",    "Vilages.txt",         "CityT_Lvl26b.txt", "vill.txt"};

namespace {

// Margin added to each side of a town's extent: 0.045 * 111111.11 is about 5000 m.
constexpr std::int32_t kTownGrowLatitude = 536870;  // 0.045 degree
constexpr double kTownGrowDegrees = 0.045;
// 2 * pi / 2^32, the angle of one coordinate unit, as a full circle spans the 32-bit range.
constexpr double kTownUnitsToRadians = 1.4629180792719126e-9;
constexpr double kTownMetresPerDegree = 111111.11111111111;
// Bytes before the name in a record: 4 latitude + 4 longitude + 2 streets + 2 main-town mark.
constexpr std::uint32_t kTownRecordHead = 12;
constexpr std::uint32_t kTownManyStreets = 1000, kTownFewStreets = 10;
constexpr std::uint16_t kTownMainOrLarge = 0x8000, kTownSmall = 0x4000;
constexpr std::size_t kTownSortChars = 512;
constexpr std::size_t kTownTitleChars = 260;
constexpr std::uint32_t kTownDefaultCodePage = 1251;

// Settlement types left out of the words, tried in this order.
constexpr const char16_t* kTownSettlementTypes[] = {u"й",    u"го", u"ая",  u"ый", u"ий",  u"ой",  u"ст", u"свхз",
                                                u"кв-л", u"отд", u"дом", u"обл", u"наб", u"на",  u"о-ва", u"п-в",
                                                u"р-н",  u"я",  u"н",   u"в",  u"о",   u"м",   u"п"};

// Converts degrees to units, cutting the fraction off. Values outside the 32-bit range, and NaN,
// fail the range test and give an integer limit instead of an undefined cast.
std::int32_t townUnits(double degrees) {
  const double units = degrees * kSearchUnitsPerDegree;
  if (!(units > -2147483648.0 && units < 2147483648.0)) return degrees < 0 ? kTownEmptyHigh : kTownEmptyLow;
  return static_cast<std::int32_t>(units);
}

// The lower bound is kTownEmptyHigh, the smallest 32-bit value, and the upper one kTownEmptyLow:
// they are named after the empty extent they mark.
std::int32_t clampTownUnits(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, kTownEmptyHigh, kTownEmptyLow));
}

// An empty extent has its low edges at the largest integer and its high edges at the smallest, so
// the first point sets all four edges without a special case.
void extendTown(TownItem* town, std::int32_t longitude, std::int32_t latitude) {
  town->west = std::min(town->west, longitude);
  town->east = std::max(town->east, longitude);
  town->south = std::min(town->south, latitude);
  town->north = std::max(town->north, latitude);
}


// The buffer starts zero-filled and the result is read up to its first 0, so a 0 byte inside the
// input ends the text there.
std::u16string townWide(std::uint32_t codePage, std::string_view bytes) {
  std::vector<char16_t> wide(bytes.size() * 2 + 2);
  CodePageToWideSimple(codePage, bytes.data(), static_cast<std::int32_t>(bytes.size()), wide.data(),
                       static_cast<std::int32_t>(wide.size()));
  return wide.data();
}

// Binary search, so the towns must already be sorted by the same case-blind comparison. The result
// is the first town not less than the name: the caller must still test for equality, and may
// insert there otherwise.
std::vector<TownItem>::iterator findTownItem(std::vector<TownItem>& towns, const std::u16string& name) {
  return std::lower_bound(towns.begin(), towns.end(), name, [](const TownItem& town, const std::u16string& key) {
    return SearchText_CompareNoCase(town.name, key) < 0;
  });
}

void addTownLogLine(TownIndexBuilder* b, const char* format, ...) __attribute__((format(printf, 2, 3)));
void addTownLogLine(TownIndexBuilder* b, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Callers pass names as UTF-8 so that they fit a narrow format; the finished line goes back to
  // UTF-16 here.
  b->log += platform::win::utf8ToUtf16(tool::vprintfText(format, args));
  va_end(args);
}

// The map's towns of its address search, with their streets and extents.
void collectTownsOfSearch(TownIndexBuilder* b, MapSet* set, std::int32_t mapIndex, std::uint32_t* townCount) {
  SearchReader reader;
  SearchReader_Init(&reader);
  // Every street's record is read, in word order: all of them at once, not
  // a seek and a read each.
  if (MapSet_OpenSearch(set, mapIndex, kSlotRoads, &reader, 1, true)) {
    const std::uint32_t count = SearchReader_TownCount(&reader);
    if (townCount) *townCount = count;
    for (std::uint32_t i = 0; i < count; ++i) {
      TownItem town;
      const char16_t* name = SearchReader_TownName(&reader, i);
      town.name = name ? name : u"";
      town.withAddresses = true;
      // The first town of the address search counts as the map's main town.
      town.mainTown = i == 0;
      const std::size_t bracket = town.name.find(u'(');
      town.bracket = bracket == std::u16string::npos ? -1 : static_cast<std::int32_t>(bracket);
      b->towns.push_back(std::move(town));
    }
    SearchReader_EnableTowns(&reader, true);
    std::u16string letters;
    SearchHit hit;
    if (SearchReader_SetText(&reader, u"", &letters))
      while (SearchReader_Next(&reader, &hit)) {
        // The hit's town number indexes b->towns directly. That works because the list was empty
        // on entry and is still in search order; sorting has to wait until this loop is done.
        if (hit.town >= b->towns.size()) continue;
        TownItem& town = b->towns[hit.town];
        ++town.streets;
        // House positions define the extent. A street without houses adds its own point only while
        // the extent is empty or has no width or height, so later such streets cannot stretch a
        // town that already covers an area.
        if (SearchReader_SelectHouses(&reader, hit.word)) {
          double latitude = 0, longitude = 0;
          std::u16string text;
          while (SearchReader_NextHouse(&reader, &latitude, &longitude, &text))
            extendTown(&town, townUnits(longitude), townUnits(latitude));
        } else if (town.west >= town.east || town.south >= town.north) {
          extendTown(&town, townUnits(hit.longitude), townUnits(hit.latitude));
        }
      }
  }
  SearchReader_Destroy(&reader);
}

}  // namespace

// Works by assignment, so the builder must already be a constructed object, not raw memory.
void TownIndexBuilder_Init(TownIndexBuilder* builder) { *builder = TownIndexBuilder{}; }

void TownIndexBuilder_Destroy(TownIndexBuilder* builder) { *builder = TownIndexBuilder{}; }

// Leaves towns alone; TownIndexBuilder_CollectTowns clears them itself.
void TownIndexBuilder_Reset(TownIndexBuilder* builder) {
  builder->words.clear();
  builder->records.clear();
  builder->mapRecords.clear();
  builder->text.clear();
  builder->log.clear();
  builder->longestRecord = 0;
  builder->columns = builder->rows = kTownGridSize;
  builder->west = builder->south = kTownEmptyLow;
  builder->east = builder->north = kTownEmptyHigh;
}

std::int32_t TownList_NormalizeName(std::u16string* name) {
  return SearchText_BracketSecondPart(name, u",(^/\\");
}

// Needs builder->towns sorted and keeps them so. The member and its first line are checked before
// any town is touched, so a false result leaves the towns unchanged.
bool TownIndexBuilder_MergeList(TownIndexBuilder* builder, QnmMap* map, const char* member) {
  std::vector<std::uint8_t> bytes;
  if (!map->ReadMemberBytes(member, &bytes)) return false;
  const std::string text(bytes.begin(), bytes.end());
  std::size_t at = 0;
  // Skips runs of CR and LF, so blank lines are never returned and line[0] below always exists. A
  // last line without a line end is still returned.
  const auto nextLine = [&](std::string* line) {
    while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
    if (at >= text.size()) return false;
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    *line = text.substr(at, end - at);
    at = end;
    return true;
  };
  std::string line;
  if (!nextLine(&line) || std::strtol(line.c_str(), nullptr, 10) != 1) return false;
  // The code page follows the second bar: in "1|x|1251|y" the bars are at 1 and 3, and strtol
  // reads 1251 from position 4.
  const std::size_t second = line.find('|');
  const std::size_t third = second == std::string::npos ? second : line.find('|', second + 1);
  if (third == std::string::npos) return false;
  const long codePage = std::strtol(line.c_str() + third + 1, nullptr, 10);
  while (nextLine(&line)) {
    if (line[0] == '#') continue;
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    // A code page that is missing, not a number or not positive falls back to 1251.
    std::u16string name = townWide(codePage > 0 ? static_cast<std::uint32_t>(codePage) : kTownDefaultCodePage,
                                 std::string_view(line).substr(0, bar));
    name.erase(0, static_cast<std::size_t>(SearchText_SkipSeparators(name.c_str()) - name.c_str()));
    // The name is normalized before the lookup, so that spellings differing only in how the second
    // part is set off can meet in one town.
    const std::int32_t bracket = TownList_NormalizeName(&name);
    const char* end = nullptr;
    const double latitude = str_ToDouble(line.c_str() + bar + 1, &end);
    const std::size_t bar2 = line.find('|', bar + 1);
    const double longitude = bar2 == std::string::npos ? 0 : str_ToDouble(line.c_str() + bar2 + 1, &end);
    const std::int32_t lat = townUnits(latitude), lon = townUnits(longitude);
    const auto found = findTownItem(builder->towns, name);
    if (found != builder->towns.end() && SearchText_CompareNoCase(found->name, name) == 0) {
      // For a known town the extent grows to take in the new point, while the position is
      // replaced: the last line read for a name decides it, also over the centre worked out from
      // the address search.
      extendTown(&*found, lon, lat);
      ++found->combinations;
      found->longitude = lon;
      found->latitude = lat;
      continue;
    }
    TownItem town;
    town.name = std::move(name);
    // A town known from a list alone starts as a single point and gets no margin.
    town.longitude = town.west = town.east = lon;
    town.latitude = town.south = town.north = lat;
    town.bracket = bracket;
    // Nothing has changed the vector since the lookup, so the iterator is still valid, and
    // inserting at it keeps the order the next lookup depends on.
    builder->towns.insert(found, std::move(town));
  }
  return true;
}

// Fills the towns in a fixed order: address search, positions and margins, sorting, then the text
// lists.
int TownIndexBuilder_CollectTowns(TownIndexBuilder* builder, MapSet* set, std::int32_t mapIndex,
                                  std::uint32_t* townCount) {
  builder->towns.clear();
  if (townCount) *townCount = 0;
  QnmMap* map = MapSet_GetMap(set, mapIndex);
  if (map == nullptr) return 0;
  double centreLongitude = 0, centreLatitude = 0;
  map->GetCentre(&centreLongitude, &centreLatitude, nullptr);
  collectTownsOfSearch(builder, set, mapIndex, townCount);
  // Runs before the sort, because index 0 still means the main town here. That town is placed at
  // the map's centre, the others at the middle of their extent.
  for (std::size_t i = 0; i < builder->towns.size(); ++i) {
    TownItem& town = builder->towns[i];
    if (i == 0) {
      town.longitude = townUnits(centreLongitude);
      town.latitude = townUnits(centreLatitude);
    } else {
      // Halving before adding keeps the sum within 32 bits: 2000000000 + 2100000000 would
      // overflow, 1000000000 + 1050000000 does not.
      town.longitude = town.west / 2 + town.east / 2;
      town.latitude = town.south / 2 + town.north / 2;
    }
    // A degree of longitude shrinks with the cosine of the latitude, so the east-west margin is
    // widened to match: at 60 degrees the cosine is 0.5 and the margin 0.09 degree.
    const double phi = town.latitude * kTownUnitsToRadians;
    const std::int64_t grow = townUnits(kTownGrowDegrees / std::cos(phi));
    // The sums are made in 64 bits and then clamped, so an edge near the limit stops there instead
    // of wrapping round.
    town.south = clampTownUnits(std::int64_t(town.south) - kTownGrowLatitude);
    town.north = clampTownUnits(std::int64_t(town.north) + kTownGrowLatitude);
    town.west = clampTownUnits(town.west - grow);
    town.east = clampTownUnits(town.east + grow);
  }
  // Required by the binary search in TownIndexBuilder_MergeList. Being stable, it keeps equal
  // names in search order.
  std::stable_sort(builder->towns.begin(), builder->towns.end(), [](const TownItem& a, const TownItem& b) {
    return SearchText_CompareNoCase(a.name, b.name) < 0;
  });
  // Results are ignored, as a package need not carry every list. The order matters, since a later
  // list overrides the position given by an earlier one.
  for (const char* member : kTownListMembers) TownIndexBuilder_MergeList(builder, map, member);
  return 1;
}

// Walks the name up to its first "(" and returns where each word starts, passing over settlement
// types. With the blank as separator, "п Новый Бор" gives 2 and 8: "п" is skipped, "Новый" and
// "Бор" are kept. A name made of a type alone gives no positions.
std::vector<std::uint32_t> TownName_WordPositions(const std::u16string& name) {
  std::vector<std::uint32_t> positions;
  if (name.size() == 1 && name[0] < 32) return positions;
  const std::size_t end = std::min(name.find(u'('), name.size());
  std::size_t pos = static_cast<std::size_t>(SearchText_SkipSeparators(name.c_str()) - name.c_str());
  bool first = true;
  for (;;) {
    bool skipped = false;
    // Up to two settlement types in a row are passed over before a word.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Only the first matching entry is tested, so longer types must stand before their own
      // beginnings, as "наб", "на", "н" do. With "н" first, the word "на" would match it, fail the
      // end test below and be indexed.
      const auto type = std::find_if(std::begin(kTownSettlementTypes), std::end(kTownSettlementTypes),
                                     [&](const char16_t* t) { return SearchText_HasPrefixNoCase(name, pos, t); });
      if (type == std::end(kTownSettlementTypes)) break;
      const std::size_t after = pos + std::char_traits<char16_t>::length(*type);
      // The type must be a whole word; otherwise a name that merely begins with the same letters
      // would lose its start.
      if (after >= name.size() || SearchSeparator_Is(name[after])) {
        pos = after;
        skipped = true;
      }
      while (pos < name.size() && SearchSeparator_Is(name[pos])) ++pos;
    }
    // Before the first word an empty remainder still gives the word, unless
    // a settlement type was skipped to reach it.
    if (pos >= end && (skipped || !first || pos >= name.size())) break;
    positions.push_back(static_cast<std::uint32_t>(pos));
    // Reached with nothing left before the bracket only in the first-word case above; the single
    // position is kept and the walk ends.
    if (pos >= end) break;
    first = false;
    while (pos < end && !SearchSeparator_Is(name[pos])) ++pos;
    while (pos < end && SearchSeparator_Is(name[pos])) ++pos;
  }
  return positions;
}

// Returns 0 when the map is not in the set or memory runs out; in the latter case the builder may
// be left partly filled. A map without towns gives 1 and no map record.
int TownIndexBuilder_Build(TownIndexBuilder* builder, MapSet* set, std::int32_t mapIndex, std::uint32_t* townCount) {
  try {
    TownIndexBuilder_Reset(builder);
    if (!TownIndexBuilder_CollectTowns(builder, set, mapIndex, townCount)) return 0;
    if (builder->towns.empty()) return 1;
    QnmMap* map = MapSet_GetMap(set, mapIndex);
    // The map record: the file title, then the title.
    std::u16string fileTitle = townWide(kTownDefaultCodePage, std::filesystem::path(map->path()).stem().string());
    if (fileTitle.size() > kTownTitleChars) fileTitle.resize(kTownTitleChars);
    // Text positions count 16-bit units and are taken before appending. With a file title of 4
    // characters at 0, its closing 0 is at 4 and the title starts at 5.
    const auto filePosition = static_cast<std::uint32_t>(builder->text.size());
    builder->text += fileTitle;
    builder->text.push_back(0);
    std::uint32_t titlePosition = 0xFFFFFFFF;
    QnmValue value;
    if (map->GetValue(kSlotLocTitle, &value) && value.kind == kValueText && value.text) {
      QnmValue page;
      const std::uint32_t codePage = map->GetValue(kSlotCodePage, &page) && page.kind == kValueInteger && page.integer > 0
                                         ? static_cast<std::uint32_t>(page.integer)
                                         : kTownDefaultCodePage;
      titlePosition = static_cast<std::uint32_t>(builder->text.size());
      builder->text += townWide(codePage, value.text);
      builder->text.push_back(0);
    }
    // The fields add up to 4 + 2 + 2 + 4 = 12 bytes, the size TownIndexBuilder_Write divides by.
    platform::bytes::ByteWriter record;
    record.u32le(titlePosition);
    record.u16le(0);
    record.u16le(0);
    record.u32le(filePosition);
    for (const std::byte c : record.data()) builder->mapRecords.push_back(static_cast<std::uint8_t>(c));

    for (const TownItem& town : builder->towns) {
      if (town.name.empty()) continue;
      const std::string name8 = platform::win::utf16ToUtf8(town.name);
      // An empty extent has its edges crossed and is not measured.
      if (town.west <= town.east && town.south <= town.north) {
        const double south = town.south / kSearchUnitsPerDegree, north = town.north / kSearchUnitsPerDegree;
        const double west = town.west / kSearchUnitsPerDegree, east = town.east / kSearchUnitsPerDegree;
        const double northSouth = (north - south) * kTownMetresPerDegree;
        const double eastWest = (east - west) * kTownMetresPerDegree * std::cos(south * std::acos(-1.0) / 180);
        // The larger side counts: 0.2 degree north to south is 22222 m and is reported. Towns of
        // the address search already include about 5 km of margin on each side here.
        const auto size = static_cast<std::int64_t>(std::max(northSouth, eastWest));
        const char* kind = town.withAddresses ? " (with addresses) " : "";
        if (size > kTownWarnMetres) {
          // combinations starts at 1 and rises with each merged list line, so below 2 means the
          // town was never merged.
          if (town.combinations < 2)
            addTownLogLine(builder,
                       "\t\tWarning! Town '%s'%shas the size more than 20 km (%d m), LatSouth=%f, LatNorth=%f, "
                       "LonWest=%f, LonEast=%f.\r\n",
                       name8.c_str(), kind, static_cast<int>(size), south, north, west, east);
          else
            addTownLogLine(builder,
                       "\t\tWarning! Town '%s'%swas combined %d times and has the size more than 20 km (%d m), "
                       "LatSouth=%f, LatNorth=%f, LonWest=%f, LonEast=%f.\r\n",
                       name8.c_str(), kind, static_cast<int>(town.combinations), static_cast<int>(size), south,
                       north, west, east);
        }
      }
      if (town.name.find_first_of(u"Ёё") != std::u16string::npos)
        addTownLogLine(builder, "\t\tError! Town '%s' contains incorrect symbols.\r\n", name8.c_str());
      // The file's bounds enclose the towns' positions, not their extents.
      builder->west = std::min(builder->west, town.longitude);
      builder->east = std::max(builder->east, town.longitude);
      builder->south = std::min(builder->south, town.latitude);
      builder->north = std::max(builder->north, town.latitude);
      // The record, its name cut after a blank or comma within its first
      // 121 characters when longer.
      std::u16string stored = town.name;
      if (stored.size() > kTownRecordNameChars) {
        // Searches units 0 to 120 and keeps the blank or comma itself, so the stored name never
        // exceeds 121 units. The one-byte word offset below relies on this.
        const std::size_t cut = stored.find_last_of(u" ,", kTownRecordNameChars - 1);
        stored.resize(cut == std::u16string::npos ? kTownRecordNameChars : cut + 1);
      }
      const auto offset = static_cast<std::uint32_t>(builder->records.size());
      platform::bytes::ByteWriter out;
      out.i32le(town.latitude);
      out.i32le(town.longitude);
      out.u16le(static_cast<std::uint16_t>(town.streets));
      out.u16le(town.mainTown ? 1 : 0);
      for (const char16_t c : stored) out.u16le(c);
      out.u16le(0);
      for (const std::byte c : out.data()) builder->records.push_back(static_cast<std::uint8_t>(c));
      // The closing 0 is included, so the longest possible record is 12 + 2 * 121 + 2 = 256 bytes.
      builder->longestRecord = std::max(builder->longestRecord, static_cast<std::uint32_t>(out.data().size()));
      std::uint16_t flags = 0;
      // The two marks are independent: a main town with fewer than 10 streets gets both. The low
      // 12 bits, the map index, stay 0.
      if (town.streets > kTownManyStreets || town.mainTown) flags |= kTownMainOrLarge;
      if (town.streets < kTownFewStreets) flags |= kTownSmall;
      // Positions come from the stored name, not the full one, because they must point into the
      // record.
      for (const std::uint32_t position : TownName_WordPositions(stored)) {
        TownIndexBuilder::Word word;
        word.record = offset;
        word.mapFlags = flags;
        // Fits one byte: the last possible position, 120, gives 12 + 2 * 120 = 252.
        word.offset = static_cast<std::uint8_t>(kTownRecordHead + 2 * position);
        word.name = stored;
        word.position = position;
        builder->words.push_back(std::move(word));
      }
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Reorders builder->words and fills their second field, so the builder is changed as well as
// written out.
int TownIndexBuilder_Write(TownIndexBuilder* builder, const std::string& path) {
  using Word = TownIndexBuilder::Word;
  // The text from the indexed word onward. The start is capped at the name's length because substr
  // throws beyond it.
  const auto tail = [](const Word& w) {
    return std::u16string_view(w.name).substr(std::min<std::size_t>(w.position, w.name.size()), kTownSortChars);
  };
  // Orders by the text from the word on, then by the whole name, then by map index with the size
  // marks masked off. Remaining ties keep their build order.
  std::stable_sort(builder->words.begin(), builder->words.end(), [&](const Word& x, const Word& y) {
    if (const int c = SearchText_CompareNoCase(tail(x), tail(y)); c != 0) return c < 0;
    if (const int c = SearchText_CompareNoCase(x.name, y.name); c != 0) return c < 0;
    return (x.mapFlags & 0xFFF) < (y.mapFlags & 0xFFF);
  });
  SearchLetterTable letters;
  platform::bytes::ByteWriter words;
  for (std::size_t k = 0; k < builder->words.size(); ++k) {
    Word& word = builder->words[k];
    word.second = word.position + 1 < word.name.size() ? word.name[word.position + 1] : 0;
    // k is the entry's place in the sorted list, so the letter table can be filled only after the
    // sort.
    letters.add(wchar_ToUpper(word.position < word.name.size() ? word.name[word.position] : 0),
                static_cast<std::uint32_t>(k));
    // These writes make 4 + 2 + 2 + 1 = 9 bytes, the item size given for nameIndex below.
    words.u32le(word.record);
    words.u16le(word.mapFlags);
    words.u16le(word.second);
    words.u8(word.offset);
  }
  platform::bytes::ByteWriter text;
  for (const char16_t c : builder->text) text.u16le(c);
  const std::vector<std::uint8_t> letterBytes = letters.bytes();
  const auto count = [](const auto& items) { return static_cast<std::uint32_t>(items.size()); };

  SearchFileAssembler file;
  SearchHeader header;
  // The add calls follow the order of the arrays in the file; arrays this file type does not use
  // are still added, with no items.
  header.regions = file.add(builder->mapRecords.data(), count(builder->mapRecords) / 12, 12);
  header.narrowNames = file.add(nullptr, 0, 1);
  header.wideNames = file.add(text.data().data(), count(builder->text), 2);
  header.letters = file.add(letterBytes.data(), letters.size(), 8);
  header.nameIndex = file.add(words.data().data(), count(builder->words), 9);
  header.cells = file.add(nullptr, 0, 20);
  header.words16 = file.add(nullptr, 0, 2);
  // Counted in bytes, because records vary in length and word entries refer to them by byte
  // offset.
  header.recordArea = file.add(builder->records.data(), count(builder->records), 1);
  header.classCodes = file.add(nullptr, 0, 2);
  header.version = kSearchVersionTown;
  header.kind = kSearchKindTown;
  header.largestRecord = builder->longestRecord;
  header.columns = static_cast<std::uint16_t>(builder->columns);
  header.rows = static_cast<std::uint16_t>(builder->rows);
  header.flags = 1;
  // Without any named town the bounds are still crossed, and the header keeps its default edges.
  if (builder->west <= builder->east) {
    header.south = builder->south / kSearchUnitsPerDegree;
    header.west = builder->west / kSearchUnitsPerDegree;
    header.north = builder->north / kSearchUnitsPerDegree;
    header.east = builder->east / kSearchUnitsPerDegree;
  }
  return file.writeFile(path, header) ? 1 : 0;
}

}  // namespace kwlib::workbench
