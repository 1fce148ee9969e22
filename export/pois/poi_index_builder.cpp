// The POI search file as written here (header: kwlib/search/search_header.h,
// arrays in this order):
//
//   header   array                item
//   72       towns                12 bytes: u32 0, u32 0, u32 name position (units)
//   88       bytes                empty
//   96       town text            UTF-16 names with their terminating 0
//   104      letter table         i32 first word, u32 count (cut after the last used)
//   112      word entries         12 bytes: u32 record, u16 town, u16 second unit,
//                                 u8 word offset, u8 0, u16 object class
//   120      grid cells           20 bytes: u32 offset, u32 length, u32 points,
//                                 0xFFFFFFFF, 0 (an empty cell all 0)
//   128      topic text           "topic:" + name, then an empty text (UTF-16)
//   136      records              bytes, counted twice in the checksum
//   80       object classes       u16, ascending
//   164      full grid cells      36 bytes (sized): offset, length, points, 0, 0,
//                                 first group, groups, 0xFFFFFFFF, 0xFFFFFFFF
//   176      groups               20 bytes (sized): u16 class, u16 0, u32 offset,
//                                 u32 length, u32 first point, u32 points

#include "export/pois/poi_index_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kwlib/packed/scramble.h"
#include "kwlib/search/search_file.h"
#include "kwlib/text/text.h"
#include "platform/bytes/byte_io.h"

namespace {

using platform::bytes::ByteWriter;

// The fixed start of a record: latitude and longitude in 4 bytes each, the record length at byte 8
// and the name's unit count at byte 10. The name follows at byte 12.
constexpr std::uint32_t kPoiRecordHead = 12;
// The length is kept in 16 bits; PoiIndexBuilder_AddPoi refuses this size and above, so the
// longest record has 65534 bytes.
constexpr std::uint32_t kPoiMaxRecord = 65535;
constexpr std::uint32_t kPoiWordBytes = 12;
// A word entry keeps the word's byte offset in the record in 8 bits.
constexpr std::uint32_t kPoiMaxWordOffset = 255;
// Cells are numbered row by row: row times kPoiGridSize plus column, rows by latitude and columns
// by longitude.
constexpr std::uint32_t kPoiCells = kPoiGridSize * kPoiGridSize;

// Offset and length are bytes in the reordered records; firstGroup is an index into the group
// list, where the cell's groups stand together.
struct PoiCell {
  std::uint32_t offset = 0, length = 0, points = 0, firstGroup = 0, groups = 0;
};

// A run of points of one class inside one cell. firstPoint counts through all sorted points, not
// from the start of the cell.
struct PoiGroup {
  std::uint16_t objectClass = 0;
  std::uint32_t offset = 0, length = 0, firstPoint = 0, points = 0;
};

// The record is a byte offset into the reordered records. The key serves the sort and the letter
// table and is not written to the file.
struct PoiWord {
  std::uint32_t record = 0;
  std::uint16_t town = 0;
  std::uint16_t second = 0;
  std::uint8_t offset = 0;
  std::uint16_t objectClass = 0;
  std::u16string key;  // the word to the end of the name, upper-cased
};

void putWide(ByteWriter& out, const std::u16string& text) {
  for (const char16_t c : text) out.u16le(c);
  out.u16le(0);
}

// False for an unknown type or a text or list too long for its 16-bit count. Part of the entry may
// already be in the output by then, so the caller has to drop the whole record.
bool writeAttr(ByteWriter& out, const PoiAttr& attr) {
  out.u16le(attr.code);
  out.u16le(static_cast<std::uint16_t>(attr.type));
  switch (attr.type) {
    case 1:
    case 2: out.u32le(attr.word); return true;
    case 3: out.f64le(attr.real); return true;
    case 4:
      // The count includes the terminating 0: 65534 units give 65535, the most it can hold, and
      // one unit more would wrap to 0. Lists have no terminator and may hold 65535 values.
      if (attr.wide.size() >= 0xFFFF) return false;
      out.u16le(static_cast<std::uint16_t>(attr.wide.size() + 1));
      putWide(out, attr.wide);
      return true;
    case 5:
      if (attr.narrow.size() >= 0xFFFF) return false;
      out.u16le(static_cast<std::uint16_t>(attr.narrow.size() + 1));
      out.bytes(attr.narrow.data(), attr.narrow.size());
      out.u8(0);
      return true;
    case 6:
      if (attr.list.size() > 0xFFFF) return false;
      out.u16le(static_cast<std::uint16_t>(attr.list.size()));
      for (const std::uint16_t value : attr.list) out.u16le(value);
      return true;
    default: return false;
  }
}

// Cuts towards zero and clamps to the 32-bit range, since converting a double outside it is
// undefined. The tests are negated so that a NaN fails the first one and becomes INT32_MIN.
std::int32_t toUnits(double degrees) {
  const double units = degrees * kSearchUnitsPerDegree;
  if (!(units > -2147483648.0)) return INT32_MIN;
  if (!(units < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(units);
}

// Column (or row) of a coordinate; a range of width 0 puts every point in 0.
std::uint32_t gridIndex(std::int32_t value, std::int32_t minimum, double width) {
  if (!(width > 0)) return 0;
  const double index = (double(value) - minimum) / width;
  if (!(index >= 0)) return 0;
  // The point at the maximum divides to kPoiGridSize itself, one past the last index, and is put
  // into the last cell.
  return index >= kPoiGridSize ? kPoiGridSize - 1 : static_cast<std::uint32_t>(index);
}

// The stored count includes the terminating 0, so a count of 3 gives two units and a count of 1 an
// empty name. The record must not be scrambled yet.
std::u16string nameOfRecord(const std::uint8_t* record) {
  const std::uint32_t units = platform::bytes::loadU16le(record + 10);
  std::u16string name;
  for (std::uint32_t k = 0; k + 1 < units; ++k)
    name.push_back(static_cast<char16_t>(platform::bytes::loadU16le(record + kPoiRecordHead + 2 * k)));
  return name;
}

// Every token of the record's name gives a word entry.
void collectWords(const std::uint8_t* record, std::uint32_t offset, const PoiIndexBuilder::PointEntry& point,
                  std::vector<PoiWord>* words) {
  const std::u16string name = nameOfRecord(record);
  std::size_t k = 0;
  while (k < name.size()) {
    while (k < name.size() && SearchSeparator_Is(name[k])) ++k;
    // The name ended in separators, so no further word starts.
    if (k >= name.size()) break;
    // The place of the word counted from the start of the record: in "Old Mill", split at the
    // space, the words start at 12 and at 12 + 2 * 4 = 20.
    const std::uint32_t byteOffset = kPoiRecordHead + 2 * static_cast<std::uint32_t>(k);
    // The last start that fits is unit 121, at byte 254. Words starting later stay in the name but
    // cannot be found by the index.
    if (byteOffset <= kPoiMaxWordOffset) {
      PoiWord word;
      word.record = offset;
      word.town = static_cast<std::uint16_t>(point.town);
      word.offset = static_cast<std::uint8_t>(byteOffset);
      word.objectClass = point.objectClass;
      // Taken as it stands in the name, not upper-cased like the key. After a one-letter word it
      // is the separator that follows, and 0 when the name ends there.
      word.second = k + 1 < name.size() ? name[k + 1] : 0;
      // The key runs on past the word, so entries that start with the same word are ordered by
      // what comes after it.
      for (std::size_t j = k; j < name.size(); ++j) word.key.push_back(wchar_ToUpper(name[j]));
      words->push_back(std::move(word));
    }
    while (k < name.size() && !SearchSeparator_Is(name[k])) ++k;
  }
}

// What layOut works out from the builder. The cells cover the whole grid from the start, so empty
// ones are there too, with all fields 0.
struct PoiLayout {
  std::vector<std::uint8_t> pointRecords;  // in cell order
  std::vector<PoiCell> cells = std::vector<PoiCell>(kPoiCells);
  std::vector<PoiGroup> groups;
  std::vector<PoiWord> words;
  SearchLetterTable letters;
};

// Sorts the points by cell (classes downwards inside a cell), rebuilds the
// records in that order with their cells and groups, and indexes the words.
bool layOut(PoiIndexBuilder* b, PoiLayout* layout) {
  // X is longitude and Y latitude. The subtraction is done in double because the span can exceed
  // 32 bits. Without points the limits are still reversed and the width is negative, which
  // gridIndex treats as width 0.
  const double width = (double(b->maxX) - b->minX) / kPoiGridSize;
  const double height = (double(b->maxY) - b->minY) / kPoiGridSize;
  for (PoiIndexBuilder::PointEntry& point : b->points) {
    // Cells can be given only now, because the grid depends on the extent of all points. The
    // coordinates are read back from the record, the one place that keeps them.
    const std::uint8_t* record = b->pointRecords.data() + point.recordOffset;
    const auto lat = static_cast<std::int32_t>(platform::bytes::loadU32le(record));
    const auto lon = static_cast<std::int32_t>(platform::bytes::loadU32le(record + 4));
    point.cell = gridIndex(lat, b->minY, height) * kPoiGridSize + gridIndex(lon, b->minX, width);
  }
  std::vector<PoiIndexBuilder::PointEntry> sorted = b->points;
  // Being stable, the sort keeps points of the same cell and class in the order they were added.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& p, const auto& q) {
    return p.cell != q.cell ? p.cell < q.cell : p.objectClass > q.objectClass;
  });
  // No cell or class has the value -1, so the first point opens both a cell and a group.
  std::int64_t cell = -1;
  std::int32_t objectClass = -1;
  for (std::uint32_t position = 0; position < sorted.size(); ++position) {
    const PoiIndexBuilder::PointEntry& point = sorted[position];
    const auto offset = static_cast<std::uint32_t>(layout->pointRecords.size());
    if (point.cell != cell) {
      cell = point.cell;
      // Forgets the class, so a new cell opens its own group even when its first class is the one
      // the previous cell ended with.
      objectClass = -1;
      layout->cells[point.cell].offset = offset;
      layout->cells[point.cell].firstGroup = static_cast<std::uint32_t>(layout->groups.size());
    }
    if (point.objectClass != objectClass) {
      objectClass = point.objectClass;
      // The length and point count start at 0 and grow with each point of the run.
      layout->groups.push_back(PoiGroup{point.objectClass, offset, 0, position, 0});
      ++layout->cells[point.cell].groups;
    }
    const std::uint8_t* record = b->pointRecords.data() + point.recordOffset;
    layout->pointRecords.insert(layout->pointRecords.end(), record, record + point.recordLength);
    layout->cells[point.cell].length += point.recordLength;
    ++layout->cells[point.cell].points;
    layout->groups.back().length += point.recordLength;
    ++layout->groups.back().points;
    // The pointer is taken after the insert, which may have moved the buffer. The offset passed is
    // the one in the new order, as the word entries need it.
    collectWords(layout->pointRecords.data() + offset, offset, point, &layout->words);
  }
  // Must come before the letter table, which is given each word's position in this sorted order.
  std::stable_sort(layout->words.begin(), layout->words.end(),
                   [](const PoiWord& x, const PoiWord& y) { return x.key < y.key; });
  // A key has at least one unit, because a word starts at a unit that is no separator, so reading
  // the first is in bounds.
  for (std::uint32_t k = 0; k < layout->words.size(); ++k) layout->letters.add(layout->words[k].key[0], k);
  // Cells and groups must account for every point and every record byte.
  std::uint32_t cellPoints = 0, groupPoints = 0;
  for (const PoiCell& c : layout->cells) {
    // An empty cell has no group of its own; its firstGroup of 0 says nothing and must not be
    // followed.
    if (c.points == 0) continue;
    cellPoints += c.points;
    // The cell's first group has to start at the same byte as the cell, and the group lengths have
    // to add up to the cell's.
    if (c.firstGroup + c.groups > layout->groups.size() || layout->groups[c.firstGroup].offset != c.offset) return false;
    std::uint32_t length = 0;
    for (std::uint32_t g = 0; g < c.groups; ++g) length += layout->groups[c.firstGroup + g].length;
    if (length != c.length) return false;
  }
  for (const PoiGroup& g : layout->groups) groupPoints += g.points;
  return cellPoints == sorted.size() && groupPoints == sorted.size();
}

void scrambleRecords(std::vector<std::uint8_t>* records) {
  std::uint8_t key[kwlib::kBaseKeySize];
  SearchKey_Get(key);
  std::size_t at = 0;
  while (at + kPoiRecordHead <= records->size()) {
    // The length lies inside the head, so it must be read before the head is scrambled. Records
    // from PoiIndexBuilder_AddPoi have at least 24 bytes, so the subtraction below cannot wrap and
    // the loop always moves on.
    const std::uint32_t length = platform::bytes::loadU16le(records->data() + at + 8);
    Xor_Key32(key, records->data() + at, kPoiRecordHead);
    Xor_Key32(key, records->data() + at + kPoiRecordHead, length - kPoiRecordHead);
    at += length;
  }
}

}  // namespace

void PoiIndexBuilder_Init(PoiIndexBuilder* builder) {
  *builder = PoiIndexBuilder{};
  PoiIndexBuilder_Reset(builder);
}

void PoiIndexBuilder_Destroy(PoiIndexBuilder* builder) { *builder = PoiIndexBuilder{}; }

// Empties the contents but keeps the name. The limits are set the wrong way round so that the
// first point becomes both minimum and maximum.
void PoiIndexBuilder_Reset(PoiIndexBuilder* builder) {
  builder->townPositions.clear();
  builder->townText.clear();
  builder->topic.clear();
  builder->points.clear();
  builder->pointRecords.clear();
  builder->classes.clear();
  builder->longestRecord = 0;
  builder->minX = builder->minY = INT32_MAX;
  builder->maxX = builder->maxY = INT32_MIN;
}

// Sets the name and topic but does not drop towns or points, so a builder used before needs a
// reset first. Towns are added next, then the points that refer to them, then the file is written.
void PoiIndexBuilder_Start(PoiIndexBuilder* builder, const char* name) {
  builder->name = name ? name : "";
  builder->topic = u"topic:";
  // The cast keeps a byte above 127 from turning negative and becoming a unit near 65535.
  for (const char c : builder->name) builder->topic.push_back(static_cast<unsigned char>(c));
  // The first 0 ends the topic and the second is the empty text after it: "topic:Radars" takes 12
  // + 2 = 14 units.
  builder->topic.push_back(0);
  builder->topic.push_back(0);
  builder->minX = builder->minY = INT32_MAX;
  builder->maxX = builder->maxY = INT32_MIN;
}

// Does not look for equal names; the caller has to keep the index and use it again. Returns -1
// once the table is full.
std::int32_t PoiIndexBuilder_AddTown(PoiIndexBuilder* builder, const std::u16string& name) {
  if (builder->townPositions.size() >= kSearchNoTown) return -1;
  // Positions count UTF-16 units with the terminators: after "Oslo" at 0 the next town starts at
  // 5.
  builder->townPositions.push_back(static_cast<std::uint32_t>(builder->townText.size()));
  builder->townText.append(name);
  builder->townText.push_back(0);
  return static_cast<std::int32_t>(builder->townPositions.size() - 1);
}

// Returns 1 when the point is taken and 0 when refused. The record is built and checked in full
// before the builder is touched, so a refused point leaves no trace in the classes, the limits or
// the records.
int PoiIndexBuilder_AddPoi(PoiIndexBuilder* builder, double latitude, double longitude, std::int32_t town,
                           std::uint32_t objectClass, const std::vector<PoiAttr>& attrs, std::int32_t nameIndex) {
  if (objectClass > kPoiMaxClass) return 0;
  const PoiAttr* nameAttr = nullptr;
  if (nameIndex >= 0) {
    if (static_cast<std::size_t>(nameIndex) >= attrs.size()) return 0;
    nameAttr = &attrs[static_cast<std::size_t>(nameIndex)];
    if (nameAttr->type != 4 || nameAttr->wide.size() > kPoiMaxNameUnits) return 0;
  }
  // Also catches the -1 that PoiIndexBuilder_AddTown returns when the table is full.
  if (town < 0 || static_cast<std::size_t>(town) >= builder->townPositions.size()) return 0;
  const std::int32_t lat = toUnits(latitude), lon = toUnits(longitude);
  const std::u16string name = nameAttr ? nameAttr->wide : std::u16string();
  ByteWriter out;
  out.u32le(static_cast<std::uint32_t>(lat));
  out.u32le(static_cast<std::uint32_t>(lon));
  out.u16le(0);  // the length, filled in below
  out.u16le(static_cast<std::uint16_t>(name.size() + 1));
  putWide(out, name);
  out.u32le(0xFFFFFFFF);
  out.u16le(static_cast<std::uint16_t>(objectClass));
  out.u16le(nameAttr ? nameAttr->code : 0);
  // The name stands in its own place, so it is not counted here and the loop below skips it; the
  // count and the entries written must agree.
  out.u16le(static_cast<std::uint16_t>(attrs.size() - (nameAttr ? 1 : 0)));
  for (std::size_t k = 0; k < attrs.size(); ++k) {
    // Compared by address, so another attribute with the same code as the name is still written.
    if (&attrs[k] == nameAttr) continue;
    if (!writeAttr(out, attrs[k])) return 0;
  }
  std::vector<std::uint8_t> record(out.data().size());
  std::memcpy(record.data(), out.data().data(), record.size());
  if (record.size() >= kPoiMaxRecord) return 0;
  platform::bytes::storeU16le(record.data() + 8, static_cast<std::uint16_t>(record.size()));

  // Keeps the list ascending and each class in it once, as the file's class array needs it.
  const auto place = std::lower_bound(builder->classes.begin(), builder->classes.end(), objectClass);
  if (place == builder->classes.end() || *place != objectClass)
    builder->classes.insert(place, static_cast<std::uint16_t>(objectClass));
  builder->minX = std::min(builder->minX, lon);
  builder->maxX = std::max(builder->maxX, lon);
  builder->minY = std::min(builder->minY, lat);
  builder->maxY = std::max(builder->maxY, lat);
  PoiIndexBuilder::PointEntry entry;
  entry.recordOffset = static_cast<std::uint32_t>(builder->pointRecords.size());
  entry.recordLength = static_cast<std::uint32_t>(record.size());
  entry.town = static_cast<std::uint32_t>(town);
  entry.objectClass = static_cast<std::uint16_t>(objectClass);
  builder->pointRecords.insert(builder->pointRecords.end(), record.begin(), record.end());
  builder->points.push_back(entry);
  builder->longestRecord = std::max(builder->longestRecord, entry.recordLength);
  return 1;
}

// Returns 1 when the file is written, 0 when the layout does not add up or writing fails. The
// order is fixed: layOut reads names and coordinates from plain records, so scrambling comes after
// it.
int PoiIndexBuilder_Write(PoiIndexBuilder* builder, const std::filesystem::path& path) {
  PoiLayout layout;
  if (!layOut(builder, &layout)) return 0;
  scrambleRecords(&layout.pointRecords);

  ByteWriter towns, words, cells, fullCells, groups;
  for (const std::uint32_t position : builder->townPositions) {
    towns.u32le(0);
    towns.u32le(0);
    towns.u32le(position);
  }
  for (const PoiWord& word : layout.words) {
    words.u32le(word.record);
    words.u16le(word.town);
    words.u16le(word.second);
    words.u8(word.offset);
    words.u8(0);
    words.u16le(word.objectClass);
  }
  // Two tables are filled from the same cells: a short form of 20 bytes and a full one of 36 that
  // adds the groups. Both write an empty cell as zeros throughout, its 0xFFFFFFFF marks included.
  for (const PoiCell& c : layout.cells) {
    const bool empty = c.points == 0;
    for (const std::uint32_t value : {c.offset, c.length, c.points}) {
      cells.u32le(empty ? 0 : value);
      fullCells.u32le(empty ? 0 : value);
    }
    cells.u32le(empty ? 0 : 0xFFFFFFFF);
    cells.u32le(0);
    for (const std::uint32_t value : {0u, 0u, c.firstGroup, c.groups, 0xFFFFFFFFu, 0xFFFFFFFFu})
      fullCells.u32le(empty ? 0 : value);
  }
  for (const PoiGroup& g : layout.groups) {
    groups.u16le(g.objectClass);
    groups.u16le(0);
    for (const std::uint32_t value : {g.offset, g.length, g.firstPoint, g.points}) groups.u32le(value);
  }

  ByteWriter townText, topic, classes;
  for (const char16_t c : builder->townText) townText.u16le(c);
  for (const char16_t c : builder->topic) topic.u16le(c);
  for (const std::uint16_t c : builder->classes) classes.u16le(c);
  // Counts items, not bytes; the item size is the separate argument of each add call.
  const auto count = [](const auto& items) { return static_cast<std::uint32_t>(items.size()); };

  SearchFileAssembler file;
  SearchHeader header;
  // The calls from here on follow the array order listed at the head of the file, so moving one
  // changes the layout of the file.
  header.regions = file.add(towns.data().data(), count(builder->townPositions), 12);
  header.narrowNames = file.add(nullptr, 0, 1);
  header.wideNames = file.add(townText.data().data(), count(builder->townText), 2);
  const std::vector<std::uint8_t> letters = layout.letters.bytes();
  header.letters = file.add(letters.data(), layout.letters.size(), 8);
  header.nameIndex = file.add(words.data().data(), count(layout.words), kPoiWordBytes);
  header.cells = file.add(cells.data().data(), kPoiCells, 20);
  header.words16 = file.add(topic.data().data(), count(builder->topic), 2);
  header.recordArea = file.add(layout.pointRecords.data(), count(layout.pointRecords), 1, true);
  header.classCodes = file.add(classes.data().data(), count(builder->classes), 2);
  header.objectCells = file.addSized(fullCells.data().data(), kPoiCells, 36);
  header.categoryRuns = file.addSized(groups.data().data(), count(layout.groups), 20);

  header.version = kSearchVersionPoi;
  header.hourStamp = SearchStamp_Hours();
  header.minuteStamp = SearchStamp_Minutes();
  header.kind = kSearchKindObject;
  header.largestRecord = builder->longestRecord;
  // Without points the limits still hold their reversed starting values, which must not reach the
  // header.
  if (!builder->points.empty()) {
    header.south = builder->minY / kSearchUnitsPerDegree;
    header.west = builder->minX / kSearchUnitsPerDegree;
    header.north = builder->maxY / kSearchUnitsPerDegree;
    header.east = builder->maxX / kSearchUnitsPerDegree;
  }
  header.columns = header.rows = kPoiGridSize;
  // Has to agree with scrambleRecords, which has already been run over the record area.
  header.flags = kSearchFlagScrambled;
  return file.writeFile(path, header) ? 1 : 0;
}
