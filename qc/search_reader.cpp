// POI record (type 4, little-endian; unscrambled by the workbench's reader):
//
//   0  i32 latitude, i32 longitude (integer angles)
//   8  u16 record length (head included), u16 name code units + 1
//  12  name, UTF-16 with its terminating 0
//      u32 0xFFFFFFFF, u16 object class, u16 code of the name attribute
//      u16 n, then n attributes {u16 code, u16 value type, value}: types 1,
//      2 and 10 a 32-bit integer, 3 an f64, 4 u16 units (0 included) and
//      UTF-16, 5 u16 bytes (0 included) and code page 1251 text, 6 u16 count
//      and count u16 values
//
// POI tile (object cell table of version 10, 36 bytes): u32 first record
// offset, u32 byte length of its records, u32 record count, two words, u32
// first group, u32 group count, two words. Groups (the second tile table)
// are 20 bytes.

#include "qc/search_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "kwlib/search/search_file.h"
#include "kwlib/stream/array_stream.h"
#include "kwlib/workbench/streams.h"
#include "platform/bytes/byte_io.h"
#include "platform/bytes/checked_number.h"

namespace qc {
namespace {

constexpr std::uint32_t kSearchRecordHead = 12;
constexpr std::uint32_t kTileWordsNeeded = 7;
constexpr std::uint32_t kTileGroupBytes = 20;
constexpr std::uint32_t kTownClassLimit = 99;
constexpr double kDegreesPerSearchUnit = 180.0 / 2147483648.0;

std::u16string textUpToZero(const std::vector<std::uint16_t>& units) {
  std::u16string text;
  for (std::uint16_t unit : units) {
    if (unit == 0) break;
    text.push_back(static_cast<char16_t>(unit));
  }
  return text;
}

// The UTF-16 text of n units, up to its first 0.
std::u16string wideField(platform::bytes::ByteReader& in, std::uint32_t units) {
  std::u16string text;
  bool ended = false;
  for (std::uint32_t i = 0; i < units && in.ok(); ++i) {
    const char16_t unit = in.u16le();
    ended = ended || unit == 0;
    if (!ended) text.push_back(unit);
  }
  return text;
}

bool readPoiAttribute(platform::bytes::ByteReader& in, PoiAttribute* attribute) {
  attribute->code = in.u16le();
  attribute->type = in.u16le();
  switch (attribute->type) {
    case kPoiInteger:
    case kPoiWord:
    case kPoiLongInteger:
      attribute->integer = in.i32le();
      break;
    case kPoiDouble:
      attribute->real = in.f64le();
      break;
    case kPoiText:
      attribute->text = wideField(in, in.u16le());
      break;
    case kPoiNarrowText: {
      const std::uint16_t n = in.u16le();
      const std::uint8_t* bytes = in.bytes(n);
      if (bytes) {
        const std::string narrow(reinterpret_cast<const char*>(bytes), n);
        attribute->text = TestContext::nameToWide(narrow.c_str());
      }
      break;
    }
    case kPoiList: {
      const std::uint16_t n = in.u16le();
      for (std::uint16_t i = 0; i < n && in.ok(); ++i) attribute->list.push_back(in.u16le());
      break;
    }
    default:
      return false;
  }
  return in.ok();
}

}  // namespace

SearchReader::SearchReader() {
  wb::SearchReader_Init(&m_reader);
  cArray_Init(&m_copy, 1, 0x10000);
}

SearchReader::~SearchReader() {
  SearchReader_Reset(*this);
  wb::SearchReader_Destroy(&m_reader);
}

void SearchReader_Reset(SearchReader& reader) {
  wb::SearchReader_Reset(&reader.m_reader);  // deletes the stream before its bytes go
  cArray_Free(&reader.m_copy);
  reader.m_groups.clear();
  reader.m_townClasses.clear();
  reader.m_error = kSearchNoError;
  reader.m_nextWord = 0;
  reader.m_itemsComplete = true;
  reader.m_nextCrossing = 0;
}

bool SearchReader_Open(SearchReader& reader, TestContext& context, std::uint32_t record,
                       const CheckerResources* resources) {
  SearchReader_Reset(reader);
  KwStream* stream = context.openRecordStream(record);
  if (!stream) {
    reader.m_error = kSearchNoMember;
    return false;
  }
  return SearchReader_Open(reader, stream, resources);
}

bool SearchReader_OpenTiles(SearchReader& reader, TestContext& context, std::uint32_t record) {
  SearchReader_Reset(reader);
  KwStream* stream = context.openRecordStream(record);
  if (!stream) {
    reader.m_error = kSearchNoMember;
    return false;
  }
  return SearchReader_OpenTiles(reader, stream);
}

bool SearchReader_Open(SearchReader& reader, KwStream* stream, const CheckerResources* resources) {
  SearchReader_Reset(reader);
  if (!reader.load(stream, false)) return false;
  const std::uint32_t kind = reader.header().kind;
  if (!resources || (kind != kSearchKindTown && kind != kSearchKindStreet && kind != kSearchKindAddressSystem))
    return true;
  for (std::uint32_t n = 1; n <= kTownClassLimit; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Town%u", n);
    std::u16string value;
    if (!resources->findResource(name, &value)) break;
    reader.m_townClasses.push_back(value);
  }
  return true;
}

bool SearchReader_OpenTiles(SearchReader& reader, KwStream* stream) {
  SearchReader_Reset(reader);
  return reader.load(stream, true);
}

// A stream that cannot be positioned (a fresh zip member, at its start) is
// replaced by a memory stream over the member's bytes.
bool SearchReader::takeStream(KwStream** stream) {
  if ((*stream)->IsSeekable()) return true;
  const std::uint32_t size = (*stream)->GetSize();
  bool read = size != kStreamFailure && cArray_AssignFilled(&m_copy, size) != nullptr &&
              (size == 0 || KwStream_ReadExact(*stream, m_copy.items, size));
  KwStreamPtr_Delete(stream);
  if (read) *stream = new (std::nothrow) wb::KwStreamMemory(&m_copy);
  return *stream != nullptr;
}

bool SearchReader::load(KwStream* stream, bool tiles) {
  if (!takeStream(&stream)) {
    cArray_Free(&m_copy);
    m_error = kSearchNoMember;
    return false;
  }
  std::uint8_t head[kSearchHeaderWorkbenchBytes];
  SearchHeader peek;
  if (!stream->Rewind() || !KwStream_ReadExact(stream, head, sizeof head) ||
      !SearchHeader_Read(head, sizeof head, &peek)) {
    m_error = kSearchNoHeader;
  } else if (!wb::SearchReader_AcceptsHeader(peek) || (tiles && peek.kind != kSearchKindObject)) {
    m_error = kSearchRefused;
  }
  if (m_error != kSearchNoError) {
    KwStreamPtr_Delete(&stream);
    cArray_Free(&m_copy);
    return false;
  }
  // POI records come into memory whole (unscrambled); other records are
  // read where an item asks for them.
  const int recordsInMemory = peek.kind == kSearchKindObject ? 1 : 0;
  bool loaded = wb::SearchReader_LoadStreets(&m_reader, stream, -1, -1, recordsInMemory) != 0;
  if (loaded && tiles) {
    const ArrayRefSized& groups = header().categoryRuns;
    const std::uint32_t groupBytes = groups.itemSize & 0xFFFF;
    const std::uint64_t groupTableBytes = std::uint64_t(groups.count) * groupBytes;
    // The table must lie in the member before anything is allocated for it.
    loaded = m_reader.gridCellSize >= 4 * kTileWordsNeeded && (groups.count == 0 || groupBytes >= kTileGroupBytes) &&
             groups.offset + groupTableBytes <= m_reader.streamSize;
    if (loaded) {
      m_groups.resize(std::size_t(groups.count) * groupBytes);
      loaded = cArray_ReadStored(ArrayRef{groups.offset, groups.count}, m_reader.stream, m_groups.data(), groupBytes);
    }
  }
  if (!loaded) {
    SearchReader_Reset(*this);
    m_error = kSearchDamaged;
  }
  return loaded;
}

// --- Items ------------------------------------------------------------------

bool SearchReader_FirstItem(SearchReader& reader, SearchItem* item) {
  reader.m_nextWord = 0;
  reader.m_itemsComplete = true;
  return SearchReader_NextItem(reader, item);
}

bool SearchReader_NextItem(SearchReader& reader, SearchItem* item) {
  if (!reader.isOpen() || reader.m_nextWord >= reader.m_reader.wordCount) return false;
  wb::SearchHit hit;
  if (!wb::SearchReader_WordHit(&reader.m_reader, reader.m_nextWord, &hit)) {
    reader.m_itemsComplete = false;
    reader.m_nextWord = reader.m_reader.wordCount;
    return false;
  }
  item->word = reader.m_nextWord++;
  item->record = hit.recordOffset;
  item->name = hit.name;
  item->latitude = hit.latitude;
  item->longitude = hit.longitude;
  item->regionReference = hit.town;
  item->recordWord = hit.blob;
  item->regionKnown = hit.town < reader.regionCount();
  const char16_t* region = reader.regionName(hit.town);
  item->regionName = region ? region : u"";
  return true;
}

bool SearchReader_FindItem(SearchReader& reader, std::uint32_t word) {
  wb::SearchHit hit;
  return reader.isOpen() && wb::SearchReader_WordHit(&reader.m_reader, word, &hit) != 0;
}

// --- Streets ------------------------------------------------------------------

bool SearchReader_StreetInfo(SearchReader& reader, const SearchItem& item, StreetInfo* info) {
  wb::SearchStreetBlob street;
  reader.m_nextCrossing = 0;
  if (!reader.isOpen() ||
      !wb::SearchReader_SelectStreet(&reader.m_reader, static_cast<std::int32_t>(item.word), &street))
    return false;
  info->south = street.south * kDegreesPerSearchUnit;
  info->north = street.north * kDegreesPerSearchUnit;
  info->west = street.west * kDegreesPerSearchUnit;
  info->east = street.east * kDegreesPerSearchUnit;
  info->buildings = street.houses;
  info->crossings = street.crossings;
  return true;
}

// The street's houses are selected by SearchReader_StreetInfo; the first is
// the next of a fresh selection.
bool SearchReader_FirstBuilding(SearchReader& reader, Building* building) {
  return SearchReader_NextBuilding(reader, building);
}

bool SearchReader_NextBuilding(SearchReader& reader, Building* building) {
  return wb::SearchReader_NextHouse(&reader.m_reader, &building->latitude, &building->longitude, &building->number) !=
         0;
}

bool SearchReader_FirstCross(SearchReader& reader, StreetCrossing* crossing) {
  reader.m_nextCrossing = 0;
  return SearchReader_NextCross(reader, crossing);
}

bool SearchReader_NextCross(SearchReader& reader, StreetCrossing* crossing) {
  std::uint32_t word = 0;
  std::int32_t latitude = 0, longitude = 0;
  if (!wb::SearchReader_Crossing(&reader.m_reader, reader.m_nextCrossing, &word, &latitude, &longitude)) return false;
  ++reader.m_nextCrossing;
  crossing->latitude = latitude * kDegreesPerSearchUnit;
  crossing->longitude = longitude * kDegreesPerSearchUnit;
  crossing->street = word == 0xFFFFFFFFu ? -1 : std::int64_t{word};
  return true;
}

// --- Regions ------------------------------------------------------------------

std::uint32_t SearchReader::regionCount() const { return wb::SearchReader_TownCount(&m_reader); }

const char16_t* SearchReader::regionName(std::uint32_t reference) const {
  return wb::SearchReader_TownName(&m_reader, reference);
}

std::uint32_t SearchReader::regionInOrder(std::uint32_t position) const { return m_reader.townOrder.at(position); }

const char16_t* SearchReader_RegionName(const SearchReader& reader, std::uint32_t position, std::uint32_t* reference) {
  *reference = reader.regionInOrder(position);
  return reader.regionName(*reference);
}

std::uint16_t SearchReader::regionFlags(std::uint32_t region) const { return m_reader.towns.at(region).flags; }

std::int64_t SearchReader::regionLink(std::uint32_t region) const {
  const std::uint16_t link = m_reader.towns.at(region).area;
  return link == 0 || link > m_reader.towns.size() ? -1 : std::int64_t{link} - 1;
}

// --- POI records ------------------------------------------------------------------

std::u16string SearchReader::topic() const { return textUpToZero(m_reader.words128); }

bool SearchReader_PoiAttributes(const SearchReader& reader, std::uint32_t offset, PoiRecord* record) {
  const std::vector<std::uint8_t>& records = reader.m_reader.records;
  if (std::uint64_t(offset) + kSearchRecordHead > records.size()) return false;
  const std::uint32_t length = platform::bytes::loadU16le(records.data() + offset + 8);
  if (length < kSearchRecordHead || std::uint64_t(offset) + length > records.size()) return false;
  platform::bytes::ByteReader in{std::span<const std::uint8_t>(records.data() + offset, length)};
  *record = PoiRecord{};
  record->latitude = in.i32le();
  record->longitude = in.i32le();
  record->length = in.u16le();
  const std::uint16_t nameUnits = in.u16le();
  record->name = wideField(in, nameUnits);
  in.u32le();
  record->code = in.u16le();
  in.u16le();  // the name attribute's code
  const std::uint16_t count = in.u16le();
  for (std::uint16_t i = 0; i < count; ++i) {
    PoiAttribute attribute;
    if (!readPoiAttribute(in, &attribute)) return false;
    record->attributes.push_back(std::move(attribute));
  }
  return in.ok();
}

// --- POI tiles ---------------------------------------------------------------------

std::uint32_t SearchReader::tileCount() const {
  return m_reader.gridCellSize == 0 ? 0 : static_cast<std::uint32_t>(m_reader.gridCells.size() / m_reader.gridCellSize);
}

std::uint32_t SearchReader::tileWord(std::uint32_t tile, std::uint32_t word) const {
  return platform::bytes::loadU32le(m_reader.gridCells.data() + std::size_t(tile) * m_reader.gridCellSize + 4 * word);
}

// The grid divides the header's bounds into columns x rows; the frame is
// widened to whole units, so a POI on a tile's edge lies inside it.
std::optional<TileFrame> SearchReader_TileFrame(const SearchReader& reader, std::uint32_t tile) {
  const SearchHeader& h = reader.header();
  const std::uint32_t columns = std::max<std::uint32_t>(h.columns, 1), rows = std::max<std::uint32_t>(h.rows, 1);
  const double west = h.west * kSearchUnitsPerDegree, east = h.east * kSearchUnitsPerDegree;
  const double south = h.south * kSearchUnitsPerDegree, north = h.north * kSearchUnitsPerDegree;
  const double width = (east - west) / columns, height = (north - south) / rows;
  const std::uint32_t column = tile % columns, row = tile / columns;
  using platform::bytes::truncateChecked;
  const auto frameWest = truncateChecked<std::int64_t>(std::floor(west + column * width));
  const auto frameSouth = truncateChecked<std::int64_t>(std::floor(south + row * height));
  const auto frameEast = truncateChecked<std::int64_t>(std::ceil(west + (column + 1) * width));
  const auto frameNorth = truncateChecked<std::int64_t>(std::ceil(south + (row + 1) * height));
  if (!frameWest || !frameSouth || !frameEast || !frameNorth) return std::nullopt;
  return TileFrame{*frameWest, *frameSouth, *frameEast, *frameNorth};
}

bool SearchReader::tileUsable(std::uint32_t tile) const {
  if (tile >= tileCount()) return false;
  if (tilePoiCount(tile) == 0) return true;
  const std::uint64_t recordsEnd = std::uint64_t(tileWord(tile, 0)) + tileWord(tile, 1);
  const std::uint32_t groupBytes = header().categoryRuns.itemSize & 0xFFFF;
  const std::uint64_t groups = groupBytes == 0 ? 0 : m_groups.size() / groupBytes;
  const std::uint64_t groupsEnd = std::uint64_t(tileWord(tile, 5)) + std::max<std::uint32_t>(tileWord(tile, 6), 1);
  return recordsEnd <= m_reader.records.size() && groupsEnd <= groups;
}

std::uint32_t SearchReader::tilePoiCount(std::uint32_t tile) const {
  return tile < tileCount() ? tileWord(tile, 2) : 0;
}

bool SearchReader_TileItem(const SearchReader& reader, std::uint32_t tile, std::uint32_t* position, PoiRecord* record) {
  if (tile >= reader.tileCount()) return false;
  const std::uint64_t at = std::uint64_t(reader.tileWord(tile, 0)) + *position;
  const std::uint64_t end = std::uint64_t(reader.tileWord(tile, 0)) + reader.tileWord(tile, 1);
  if (at >= end || !SearchReader_PoiAttributes(reader, static_cast<std::uint32_t>(at), record) ||
      at + record->length > end)
    return false;
  *position += record->length;
  return true;
}

}  // namespace qc
