// Adding a map's towns to the town search and writing the file in the old
// layout (version 6) or the new one (version 10, with the ".mtown" list).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <numeric>
#include <string>
#include <string_view>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/files/time_stamps.h"
#include "kwlib/maptool/text/letter_tables.h"
#include "kwlib/text/text.h"
#include "maptool/search/search_alphabet.h"
#include "maptool/search/search_writer.h"
#include "maptool/towns/town_builder.h"
#include "platform/bytes/byte_io.h"

using kwlib::maptool::CodePageToWide;
using kwlib::maptool::PackedHoursNow;
using kwlib::maptool::WideTo1251;

namespace mt = kwlib::maptool;

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr double kTownUnitDegrees = 360.0 / 4294967296.0;
constexpr std::uint32_t kTownSizeWarning = 20000;
constexpr std::uint32_t kOldNameLimit = 122;
constexpr std::uint32_t kOldWordByteLimit = 51;
constexpr std::uint32_t kNewWordByteLimit = 127;
constexpr std::size_t kNewNameLimit = 255;
constexpr std::size_t kNewCodedLimit = 254;
constexpr std::uint32_t kLetterKeys = 65536;
constexpr char kMainTownsTitle1251[] =
    "\xC3\xEB\xE0\xE2\xED\xFB\xE5 \xED\xE0\xF1\xE5\xEB\xB8\xED\xED\xFB\xE5 \xEF\xF3\xED\xEA\xF2\xFB";


std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string upper(std::u16string text) {
  for (char16_t& c : text) c = SearchText_UpperUnit(c);
  return text;
}

std::u16string substituted(const std::u16string& text) {
  std::u16string copy = text;
  copy.push_back(0);
  wstr_MapLetters(copy.data(), true);
  copy.resize(copy.size() - 1);
  return copy;
}


bool isUnset(std::int32_t value) { return value == kTownNoPoint; }

// The town's point, or its second point when the first is not known.
void townPoint(const TownEntry& town, std::int32_t* lon, std::int32_t* lat) {
  const bool first = !isUnset(town.pointLon) && !isUnset(town.pointLat);
  *lon = first ? town.pointLon : town.point2Lon;
  *lat = first ? town.pointLat : town.point2Lat;
}

// Bits 14 and 15 of a region word or record flags from the street count,
// the rank (rank1..rankTop) and the region mark.
std::uint16_t sizeBits(const TownEntry& town, std::int32_t rankTop, bool rankBothBits) {
  std::uint16_t bits = 0;
  if (town.streets >= 1001) bits = 0x8000;
  else if (town.streets < 10) bits = 0x4000;
  if (town.rank >= 1 && town.rank <= rankTop) bits = rankBothBits ? 0xC000 : static_cast<std::uint16_t>(bits | 0x8000);
  if (town.regionMark) bits = 0xC000;
  return bits;
}

void logSizeWarning(TownSearchBuilder* builder, const TownEntry& town, std::uint32_t metres) {
  IntRect all{kTownNoPoint, kTownNoPoint, INT32_MIN, INT32_MIN};
  for (const IntRect* box : {&town.houseBox, &town.streetBox}) {
    if (box->minX > box->maxX) continue;
    all.minX = std::min(all.minX, box->minX);
    all.minY = std::min(all.minY, box->minY);
    all.maxX = std::max(all.maxX, box->maxX);
    all.maxY = std::max(all.maxY, box->maxY);
  }
  std::string tail = std::to_string(static_cast<int>(metres)) + " m), LatSouth=";
  TownText_AppendDegrees(&tail, all.minY);
  tail += ", LatNorth=";
  TownText_AppendDegrees(&tail, all.maxY);
  tail += ", LonWest=";
  TownText_AppendDegrees(&tail, all.minX);
  tail += ", LonEast=";
  TownText_AppendDegrees(&tail, all.maxX);
  tail += ".\n";
  const std::u16string with = town.fromStreets ? u" (with addresses) " : u"";
  builder->log += u"\t\tWarning! Town '" + town.name + u"'" + with;
  if (town.merges >= 2) builder->log += u"was combined " + ascii(std::to_string(town.merges)) + u" times and ";
  builder->log += u"has the size more than 20 km (" + ascii(tail);
}

std::string fileNameOf(const char* path) {
  const std::string text = path ? path : "";
  const std::size_t cut = text.find_last_of("/\\");
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

std::u16string from1251(const std::string& text) {
  std::u16string wide(text.size() + 1, u'\0');
  CodePageToWide(1251, static_cast<std::uint32_t>(wide.size()), wide.data(), text.c_str());
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  return wide;
}

std::uint32_t appendRegionName(TownSearchBuilder* builder, const std::u16string& name) {
  const auto at = static_cast<std::uint32_t>(builder->regionNames.size());
  builder->regionNames += name;
  builder->regionNames.push_back(0);
  return at;
}

// The map's region record: its local title and its file name.
bool addRegion(mt::KwMapCatalog* catalog, TownSearchBuilder* builder, std::int32_t mapIndex, bool newLayout,
               std::uint32_t codePage, std::uint32_t* region) {
  *region = static_cast<std::uint32_t>(builder->regions.size() / 12);
  if (*region >= kTownMaxRegions) return false;
  std::uint32_t title = 0xFFFFFFFFu;
  mt::CatalogRecord record;
  if (catalog->GetMemberInfo(mapIndex, &record, mt::kFieldLocTitle) && record.kind == mt::kRecordText && record.text) {
    std::u16string wide(std::char_traits<char>::length(record.text) + 1, u'\0');
    CodePageToWide(codePage, static_cast<std::uint32_t>(wide.size()), wide.data(), record.text);
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    title = appendRegionName(builder, wide);
  }
  std::u16string name = from1251(fileNameOf(catalog->GetMapPath(mapIndex)));
  if (newLayout && catalog->GetMemberInfo(mapIndex, &record, mt::kFieldTitle) && record.kind == mt::kRecordText &&
      record.text)
    name += u"#" + from1251(record.text);
  const std::uint32_t nameAt = appendRegionName(builder, name);
  SearchBytes_Add32(&builder->regions, title);
  SearchBytes_Add16(&builder->regions, 0);
  SearchBytes_Add16(&builder->regions, 0);
  SearchBytes_Add32(&builder->regions, nameAt);
  return true;
}

// An old-layout name of 122 characters or more is cut after the last blank
// or comma before byte 243, else after 121 characters.
std::u16string oldName(const std::u16string& name) {
  if (name.size() < kOldNameLimit) return name;
  for (std::size_t i = std::min<std::size_t>(name.size(), 122); i-- > 0;)
    if (name[i] == u' ' || name[i] == u',') return name.substr(0, i + 1);
  return name.substr(0, kOldNameLimit - 1);
}

std::u16string newName(const std::u16string& name) {
  if (name.size() <= kNewNameLimit) return name;
  for (std::size_t i = 0; i < kNewNameLimit; ++i)
    if (TownText_IsSeparator(name[i])) return name.substr(0, i);
  return name.substr(0, kNewNameLimit);
}

void addOldTown(TownSearchBuilder* builder, const TownEntry& town, std::uint32_t region) {
  std::int32_t lon = 0, lat = 0;
  townPoint(town, &lon, &lat);
  const auto offset = static_cast<std::uint32_t>(builder->records.size());
  const std::u16string name = oldName(town.name);
  const std::uint16_t bits = sizeBits(town, 3, true);
  std::uint16_t flags = bits;
  if (town.ownRegion) flags |= 0x01;
  if (town.regionMark) flags |= 0x04;
  if (town.fromMap) flags |= 0x10;
  SearchBytes_Add32(&builder->records, static_cast<std::uint32_t>(lat));
  SearchBytes_Add32(&builder->records, static_cast<std::uint32_t>(lon));
  SearchBytes_Add16(&builder->records, std::min<std::uint32_t>(town.streets, 0xFFFF));
  SearchBytes_Add16(&builder->records, flags);
  for (char16_t c : name) SearchBytes_Add16(&builder->records, c);
  SearchBytes_Add16(&builder->records, 0);
  builder->largestRecord =
      std::max(builder->largestRecord, static_cast<std::uint32_t>(builder->records.size()) - offset);
  for (std::uint32_t word : TownName_Words(name, kOldWordByteLimit, false)) {
    SearchBytes_Add32(&builder->oldIndex, offset);
    SearchBytes_Add16(&builder->oldIndex, region | bits);
    SearchBytes_Add16(&builder->oldIndex, 0);
    builder->oldIndex.push_back(static_cast<std::uint8_t>(12 + 2 * word));
  }
  if (!isUnset(lon) && !isUnset(lat)) {
    builder->box.minX = std::min(builder->box.minX, lon);
    builder->box.maxX = std::max(builder->box.maxX, lon);
    builder->box.minY = std::min(builder->box.minY, lat);
    builder->box.maxY = std::max(builder->box.maxY, lat);
  }
}

bool addNewTown(TownSearchBuilder* builder, const TownEntry& town, std::uint32_t region, std::uint32_t metres) {
  std::int32_t lon = 0, lat = 0;
  townPoint(town, &lon, &lat);
  std::vector<std::uint8_t> codes;
  if (!TownAlphabet_Encode(builder, newName(town.name), &codes)) return false;
  if (codes.size() > kNewCodedLimit) codes.resize(kNewCodedLimit);
  const auto offset = static_cast<std::uint32_t>(builder->records.size());
  std::uint8_t flags = 0;
  if (town.ownRegion) flags |= 0x01;
  if (town.hasValue) flags |= 0x02;
  if (town.regionMark) flags |= 0x04;
  if (town.fromMap) flags |= 0x10;
  SearchBytes_Add32(&builder->records, static_cast<std::uint32_t>(lat));
  SearchBytes_Add32(&builder->records, static_cast<std::uint32_t>(lon));
  SearchBytes_Add16(&builder->records, std::min<std::uint32_t>(town.streets, 0xFFFF));
  builder->records.push_back(flags);
  builder->records.push_back(static_cast<std::uint8_t>(std::clamp(town.rank, 0, 255)));
  builder->records.push_back(static_cast<std::uint8_t>(codes.size()));
  builder->records.insert(builder->records.end(), codes.begin(), codes.end());
  SearchBytes_Add16(&builder->records, std::min<std::uint32_t>(metres / 10, 0xFFFF));
  SearchBytes_Add16(&builder->records, std::min<std::uint32_t>(town.houses / 10, 0xFFFF));
  const auto length = static_cast<std::uint32_t>(builder->records.size()) - offset;
  builder->largestRecord = std::max(builder->largestRecord, length);
  builder->recordRefs.push_back({offset, length, region});
  return true;
}

// Old layout: sort the index by word, name and region; second characters,
// the letter table and, for an atlas, the list of major entries.
struct OldIndexEntry {
  std::uint32_t offset;
  std::uint16_t word;
  std::uint8_t byte;
  std::u16string name, text, nameKey, textKey;
};


bool writeArray(SearchFileWriter* writer, const std::vector<std::uint8_t>& bytes, std::uint16_t itemSize,
                ArrayRef* ref, bool planes) {
  return SearchFileWriter_Items(writer, bytes.data(), static_cast<std::uint32_t>(bytes.size() / itemSize), itemSize,
                                ref, planes);
}

std::vector<std::uint8_t> wideBytes(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text) SearchBytes_Add16(&bytes, c);
  return bytes;
}

void fillHeader(TownSearchBuilder* builder, SearchHeader* header, std::uint16_t version) {
  header->version = version;
  header->kind = kSearchKindTown;
  header->hourStamp = static_cast<std::uint16_t>(PackedHoursNow());
  header->minuteStamp = PackedMinutesNow();
  header->largestRecord = builder->largestRecord;
  header->columns = header->rows = kTownGrid;
  header->flags = 1;
  const IntRect& box = builder->box;
  if (box.minX <= box.maxX) {
    header->south = box.minY * kTownUnitDegrees;
    header->west = box.minX * kTownUnitDegrees;
    header->north = box.maxY * kTownUnitDegrees;
    header->east = box.maxX * kTownUnitDegrees;
  }
}

bool writeOld(TownSearchBuilder* builder, bool atlas, const char* path) {
  std::vector<OldIndexEntry> entries;
  for (std::size_t at = 0; at + 9 <= builder->oldIndex.size(); at += 9) {
    OldIndexEntry e{loadU32le(builder->oldIndex.data() + at), loadU16le(builder->oldIndex.data() + at + 4),
                    builder->oldIndex[at + 8], {}, {}, {}, {}};
    e.name = SearchRecord_WideName(builder->records, e.offset);
    const std::size_t position = (e.byte & 0x3F) >= 12 ? ((e.byte & 0x3F) - 12u) / 2 : 0;
    e.text = position < e.name.size() ? e.name.substr(position) : std::u16string();
    e.textKey = SearchText_Upper(e.text);
    e.nameKey = SearchText_Upper(e.name);
    entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const OldIndexEntry& a, const OldIndexEntry& b) {
    if (a.textKey != b.textKey) return a.textKey < b.textKey;
    if (a.nameKey != b.nameKey) return a.nameKey < b.nameKey;
    return (a.word & 0x3FFF) < (b.word & 0x3FFF);
  });
  std::vector<std::uint8_t> index, major;
  std::vector<std::int32_t> first(kLetterKeys, -1), count(kLetterKeys, 0);
  std::uint32_t lastKey = 0;
  bool anyKey = false;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const OldIndexEntry& e = entries[k];
    SearchBytes_Add32(&index, e.offset);
    SearchBytes_Add16(&index, e.word);
    SearchBytes_Add16(&index, e.text.size() > 1 ? e.text[1] : 0);
    index.push_back(e.byte);
    if (!e.text.empty()) {
      const char16_t key = SearchText_UpperUnit(e.text[0]);
      if (first[key] < 0) first[key] = static_cast<std::int32_t>(k);
      ++count[key];
      lastKey = std::max<std::uint32_t>(lastKey, key);
      anyKey = true;
    }
    if (atlas && (e.word & 0x8000)) SearchBytes_Add32(&major, static_cast<std::uint32_t>(k));
  }
  std::vector<std::uint8_t> letters;
  if (anyKey)
    for (std::uint32_t key = 0; key <= lastKey; ++key) {
      SearchBytes_Add32(&letters, static_cast<std::uint32_t>(first[key]));
      SearchBytes_Add32(&letters, static_cast<std::uint32_t>(count[key]));
    }
  SearchFileWriter writer;
  fillHeader(builder, &writer.header, 6);
  cArray records;
  cArray_Init(&records, 1, 4096);
  bool ok = cArray_Assign(&records, static_cast<std::uint32_t>(builder->records.size()), builder->records.data()) !=
                nullptr || builder->records.empty();
  ok = ok && SearchFileWriter_Open(&writer, path, false) &&
       writeArray(&writer, builder->regions, 12, &writer.header.regions, false) &&
       writeArray(&writer, wideBytes(builder->regionNames), 2, &writer.header.wideNames, false) &&
       writeArray(&writer, letters, 8, &writer.header.letters, false) &&
       writeArray(&writer, index, 9, &writer.header.nameIndex, false) && SearchFileWriter_Records(&writer, &records) &&
       writeArray(&writer, major, 4, &writer.header.classCodes, false);
  cArray_Free(&records);
  return SearchFileWriter_Close(&writer, ok);
}

struct NewRecord {
  std::uint32_t offset, length, region, cell, rankKey;
  std::u16string name;
};

// An index entry; its keys are views of its record's upper-cased name
// (letter-substituted for the second index) from the word on and whole.
struct NewEntry {
  std::uint32_t reference;
  std::uint16_t word;
  std::uint32_t record, from;
  std::u16string_view text, name;
  std::uint64_t textPrefix;  // of text
};

std::u16string decodeNewName(const TownSearchBuilder* builder, const std::uint8_t* record) {
  std::u16string name;
  for (std::uint32_t i = 0; i < record[12]; ++i)
    if (record[13 + i] < builder->alphabet.letters.size()) name.push_back(builder->alphabet.letters[record[13 + i]]);
  return name;
}

std::string to1251(const std::u16string& text) {
  std::string narrow(text.size() * 2 + 1, '\0');
  const std::u16string terminated = text + u'\0';
  narrow.resize(WideTo1251(static_cast<std::uint32_t>(narrow.size()), narrow.data(), terminated.c_str()));
  return narrow;
}

std::string extensionReplaced(const std::string& path, const char* extension) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot)
                                                                                                   : path;
  return stem + extension;
}

// The records by rank, then by name (their upper-cased keys), one line each.
bool writeMainTowns(const std::vector<NewRecord>& records, const std::vector<std::u16string>& keys,
                    const std::vector<std::uint8_t>& bytes, const std::string& path) {
  for (const NewRecord& r : records)
    if (r.name.find(u'|') != std::u16string::npos) return false;
  std::vector<std::uint32_t> order(records.size());
  std::iota(order.begin(), order.end(), 0u);
  auto rankOf = [&](std::uint32_t k) { return bytes[records[k].offset + 11]; };
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (rankOf(a) != rankOf(b)) return rankOf(a) < rankOf(b);
    return keys[a] < keys[b];
  });
  std::string text = std::string("1|") + kMainTownsTitle1251 + "|1251\r\n";
  for (std::uint32_t k : order) {
    const std::uint8_t* record = bytes.data() + records[k].offset;
    text += to1251(records[k].name);
    text += '|';
    TownText_AppendDegrees(&text, static_cast<std::int32_t>(loadU32le(record)));
    text += '|';
    TownText_AppendDegrees(&text, static_cast<std::int32_t>(loadU32le(record + 4)));
    text += '|';
    text += std::to_string(int(record[11]));
    text += "\r\n";
  }
  text.push_back('\0');
  cStdFile file;
  cStdFile_Init(&file);
  bool ok = cStdFile_OpenWrite(&file, path.c_str(), false) &&
            cStdFile_WriteAll(&file, text.data(), static_cast<std::uint32_t>(text.size()));
  ok = cStdFile_Close(&file) && ok;
  cStdFile_Free(&file);
  return ok;
}

bool writeNew(TownSearchBuilder* builder, const char* path) {
  const IntRect& box = builder->box;
  std::int64_t eastWest = std::int64_t(box.maxX) - box.minX;
  if (eastWest < 0) eastWest += std::int64_t(1) << 32;
  const double width = std::max(1.0, double(eastWest) / kTownGrid);
  const double height = std::max(1.0, (double(box.maxY) - box.minY) / kTownGrid);
  std::vector<NewRecord> records;
  for (const TownSearchBuilder::RecordRef& ref : builder->recordRefs) {
    const std::uint8_t* record = builder->records.data() + ref.offset;
    const auto lat = static_cast<std::int32_t>(loadU32le(record));
    const auto lon = static_cast<std::int32_t>(loadU32le(record + 4));
    std::int64_t dx = std::int64_t(lon) - box.minX;
    if (dx < 0) dx += std::int64_t(1) << 32;
    const auto column = static_cast<std::uint32_t>(std::clamp<double>(std::floor(double(dx) / width), 0, kTownGrid - 1));
    const auto row = static_cast<std::uint32_t>(
        std::clamp<double>(std::floor((double(lat) - box.minY) / height), 0, kTownGrid - 1));
    const std::uint32_t rank = record[11] == 0 ? 65535u : record[11];
    records.push_back({ref.offset, ref.length, ref.region, column + kTownGrid * row, rank, decodeNewName(builder, record)});
  }
  std::stable_sort(records.begin(), records.end(), [](const NewRecord& a, const NewRecord& b) {
    return a.cell != b.cell ? a.cell < b.cell : a.rankKey < b.rankKey;
  });
  // Records in cell order, the cell table and the index.
  std::vector<std::uint8_t> ordered, cells(std::size_t(kTownGrid) * kTownGrid * 8, 0);
  std::vector<NewEntry> entries;
  std::vector<std::u16string> keys(records.size());
  bool substitution = false;
  std::uint32_t previousCell = 0;
  for (std::size_t k = 0; k < records.size(); ++k) {
    NewRecord& r = records[k];
    if (r.cell < previousCell) return false;
    previousCell = r.cell;
    const std::uint8_t* source = builder->records.data() + r.offset;
    const auto offset = static_cast<std::uint32_t>(ordered.size());
    ordered.insert(ordered.end(), source, source + r.length);
    std::uint8_t* cell = cells.data() + std::size_t(r.cell) * 8;
    if (loadU32le(cell + 4) == 0) platform::bytes::storeU32le(cell, static_cast<std::uint32_t>(k));
    platform::bytes::storeU32le(cell + 4, loadU32le(cell + 4) + 1);
    TownEntry town;
    town.streets = loadU16le(source + 8);
    town.regionMark = (source[10] & 0x04) != 0;
    town.rank = source[11];
    std::uint16_t bits = 0;
    if (town.streets > 1000) bits = 0x8000;
    else if (town.streets < 10) bits = 0x4000;
    if (town.rank >= 1 && town.rank <= 5) bits |= 0x8000;
    if (town.regionMark) bits = 0xC000;
    substitution = substitution || wstr_HasMappedLetter(static_cast<std::uint32_t>(r.name.size()), r.name.c_str());
    keys[k] = SearchText_Upper(r.name);
    for (std::uint32_t word : TownName_Words(r.name, kNewWordByteLimit, true)) {
      const std::uint32_t reference = (offset & 0xFFFFFF) | (word << 24) | ((offset >> 24) & 3) << 30;
      const std::u16string_view key = keys[k];
      const std::u16string_view text = key.substr(std::min<std::size_t>(word, key.size()));
      entries.push_back({reference, static_cast<std::uint16_t>(r.region | bits), static_cast<std::uint32_t>(k), word,
                         text, key, SearchText_Prefix(text)});
    }
    r.offset = offset;
  }
  auto order = [](const NewEntry& a, const NewEntry& b) {
    if (a.textPrefix != b.textPrefix) return a.textPrefix < b.textPrefix;
    if (a.text != b.text) return a.text < b.text;
    if (a.name != b.name) return a.name < b.name;
    return (a.word & 0x3FFF) < (b.word & 0x3FFF);
  };
  auto stored = [](const std::vector<NewEntry>& list) {
    std::vector<std::uint8_t> bytes;
    for (const NewEntry& e : list) {
      SearchBytes_Add32(&bytes, e.reference);
      SearchBytes_Add16(&bytes, e.word);
    }
    return bytes;
  };
  std::vector<NewEntry> second;
  std::vector<std::u16string> secondKeys;
  std::deque<std::u16string> ownTexts;
  if (substitution) {
    // Every unit is substituted on its own, so a word's key is the end of its
    // name's key; a name holding a zero unit (where substitution stops) gets
    // keys of its own.
    secondKeys.reserve(keys.size());
    for (const std::u16string& key : keys) secondKeys.push_back(SearchText_Upper(substituted(key)));
    second = entries;
    for (NewEntry& e : second) {
      const std::u16string& key = keys[e.record];
      e.name = secondKeys[e.record];
      if (key.find(u'\0') == std::u16string::npos) {
        e.text = e.name.substr(std::min<std::size_t>(e.from, e.name.size()));
      } else {
        ownTexts.push_back(SearchText_Upper(substituted(key.substr(std::min<std::size_t>(e.from, key.size())))));
        e.text = ownTexts.back();
      }
      e.textPrefix = SearchText_Prefix(e.text);
    }
    std::stable_sort(second.begin(), second.end(), order);
  }
  std::stable_sort(entries.begin(), entries.end(), order);
  if (!writeMainTowns(records, keys, ordered, extensionReplaced(path, ".mtown"))) return false;
  SearchFileWriter writer;
  fillHeader(builder, &writer.header, 10);
  cArray recordArray;
  cArray_Init(&recordArray, 1, 4096);
  bool ok = ordered.empty() ||
            cArray_Assign(&recordArray, static_cast<std::uint32_t>(ordered.size()), ordered.data()) != nullptr;
  ok = ok && SearchFileWriter_Open(&writer, path, false) &&
       writeArray(&writer, builder->regions, 12, &writer.header.regions, true) &&
       writeArray(&writer, wideBytes(builder->regionNames), 2, &writer.header.wideNames, true) &&
       writeArray(&writer, stored(entries), 6, &writer.header.nameIndex, true) &&
       SearchFileWriter_Records(&writer, &recordArray) &&
       SearchFileWriter_ItemsSized(&writer, wideBytes(builder->alphabet.letters).data(),
                                   static_cast<std::uint32_t>(builder->alphabet.letters.size()), 2, &writer.header.alphabet,
                                   true) &&
       writeArray(&writer, cells, 8, &writer.header.cells, true) &&
       (second.empty() || SearchFileWriter_ItemsSized(&writer, stored(second).data(),
                                                       static_cast<std::uint32_t>(second.size()), 6,
                                                       &writer.header.objectTables[kSearchSecondIndexTable], true));
  cArray_Free(&recordArray);
  return SearchFileWriter_Close(&writer, ok);
}

std::string preparedPath(mt::KwMapCatalog* catalog, std::int32_t mapIndex) {
  const char* path = catalog->GetMapPath(mapIndex);
  return path ? path : "";
}

// True when the towns gathered by the last preparation are those of this map
// and sources (taken once).
bool takePreparedTowns(mt::KwMapCatalog* catalog, TownSearchBuilder* builder, const TownSources& sources,
                       std::int32_t mapIndex) {
  const TownSearchBuilder::PreparedTowns& p = builder->prepared;
  const bool same = p.valid && p.catalog == catalog && p.mapIndex == mapIndex &&
                    p.sources.fromTownSearch == sources.fromTownSearch &&
                    p.sources.newTownSearch == sources.newTownSearch && p.mapPath == preparedPath(catalog, mapIndex);
  builder->prepared.valid = false;
  return same;
}

}  // namespace

bool TownSearchBuilder_PrepareMap(mt::KwMapCatalog* catalog, TownSearchBuilder* builder, const TownSources& sources,
                                  std::int32_t mapIndex) {
  if (!GatherMapTowns(catalog, builder, sources, mapIndex)) return false;
  builder->prepared = {true, catalog, mapIndex, preparedPath(catalog, mapIndex), sources};
  for (const TownEntry& town : builder->towns) {
    std::size_t first = 0, last = town.name.size();
    while (first < last && TownText_IsSeparator(town.name[first])) ++first;
    while (last > first && TownText_IsSeparator(town.name[last - 1])) --last;
    const std::u16string name = town.name.substr(first, last - first);
    TownAlphabet_Add(builder, name);
    TownAlphabet_Add(builder, upper(name));
    // The record codes the whole name: a town named with its region in
    // parentheses ends in ")", which the stripped name leaves out.
    TownAlphabet_Add(builder, newName(town.name));
    for (const auto& [lon, lat] : {std::pair{town.pointLon, town.pointLat}, std::pair{town.point2Lon, town.point2Lat}}) {
      if (isUnset(lon) || isUnset(lat)) continue;
      builder->box.minX = std::min(builder->box.minX, lon);
      builder->box.maxX = std::max(builder->box.maxX, lon);
      builder->box.minY = std::min(builder->box.minY, lat);
      builder->box.maxY = std::max(builder->box.maxY, lat);
    }
  }
  return builder->alphabetUsable;
}

bool TownSearchBuilder_AddMap(mt::KwMapCatalog* catalog, TownSearchBuilder* builder, std::int32_t mapIndex,
                              bool newLayout, const TownSources& sources, std::uint32_t* townCount,
                              std::uint32_t* codePage) {
  *townCount = 0;
  const mt::MapEntry* entry = catalog->Entry(mapIndex);
  if (entry == nullptr) return false;
  *codePage = entry->codePage > 0 ? static_cast<std::uint32_t>(entry->codePage) : 1251u;
  std::uint32_t region = 0;
  if (!takePreparedTowns(catalog, builder, sources, mapIndex) && !GatherMapTowns(catalog, builder, sources, mapIndex))
    return false;
  if (!addRegion(catalog, builder, mapIndex, newLayout, *codePage, &region))
    return false;
  for (const TownEntry& town : builder->towns) {
    if (town.name.empty() || town.ownRegion) continue;
    const std::uint32_t metres = Town_ExtentMetres(town);
    if (metres > kTownSizeWarning) logSizeWarning(builder, town, metres);
    if (town.name.find_first_of(u"\u0401\u0451") != std::u16string::npos)
      builder->log += u"\t\tError! Town '" + town.name + u"' contains incorrect symbols.\n";
    if (newLayout) {
      if (!addNewTown(builder, town, region, metres)) return false;
    } else {
      addOldTown(builder, town, region);
    }
    ++*townCount;
  }
  return true;
}

bool TownSearchBuilder_Write(const char*, TownSearchBuilder* builder, bool atlas, bool newLayout, const char* path,
                             std::uint32_t) {
  if (path == nullptr) return false;
  return newLayout ? writeNew(builder, path) : writeOld(builder, atlas, path);
}
