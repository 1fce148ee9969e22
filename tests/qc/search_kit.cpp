/*
 * Writes the binary search members, the "address" member and the town text list byte by byte.
 * townSearch() and PoiSearch::bytes() follow one path: they lay out variable-length records, note
 * each record's byte offset, index the words of the names against those offsets, and collect
 * everything as KitArray entries. searchFile() then places the arrays behind the header and fills
 * in their slots. The damage options of PoiSearch act on the finished tables, so that the rest of
 * the file stays consistent.
 */
#include "tests/qc/search_kit.h"

#include <algorithm>
#include <map>

#include "kwlib/packed/scramble.h"
#include "platform/bytes/byte_io.h"

namespace qctest {
namespace {

using platform::bytes::ByteWriter;

// Array offsets count from the start of the file, so the first array lies at 216. The highest slot
// in use, 192 with an item size, ends at byte 204 and fits.
constexpr std::uint32_t kHeaderBytes = 216;

std::string textOf(const ByteWriter& writer) {
  std::string text;
  for (std::byte b : writer.data()) text.push_back(static_cast<char>(b));
  return text;
}

// Adds a closing NUL, which is why callers that store a length write size() + 1.
void putWide(ByteWriter& out, const std::u16string& text) {
  for (char16_t c : text) out.u16le(c);
  out.u16le(0);
}

// Covers a to z and the Cyrillic range U+0430 to U+044F, where the capital lies 32 below the small
// letter. Letters outside these ranges, such as U+0451, stay as they are.
char16_t upperOf(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'\u0430' && c <= u'\u044F')) return static_cast<char16_t>(c - 32);
  return c;
}

// The search file: the header fields a test sets and the arrays, each at
// its header slot, after the header in the order given.
struct KitArray {
  // Header position of the array's offset; the item count follows at slot + 4.
  std::uint32_t slot;
  std::string bytes;
  // Divides the byte size into the item count even when it is not stored itself, so it must not be
  // zero, not even for an empty array.
  std::uint32_t itemSize;
  // Stores the item size at slot + 8. Slots such as 104, 112 and 120 stand only eight bytes apart,
  // so a size written there would land in the next slot.
  bool sized = false;
};

struct KitHeader {
  std::uint16_t version = 0;
  std::uint32_t kind = 0;
  std::uint32_t largestRecord = 0;
  double south = 0, west = 0, north = 0, east = 0;
  std::uint16_t columns = 0, rows = 0;
  std::uint32_t flags = 0;
};

std::string searchFile(const KitHeader& h, const std::vector<KitArray>& arrays) {
  std::string head(kHeaderBytes, '\0');
  // Writes the lowest n bytes of the value, least significant first, whatever the byte order of
  // the host.
  auto set = [&](std::uint32_t at, std::uint64_t value, int n) {
    for (int i = 0; i < n; ++i) head[at + i] = static_cast<char>(value >> (8 * i));
  };
  head.replace(0, 4, "ESWK");
  set(4, h.version, 2);
  set(20, kHeaderBytes, 4);
  set(24, h.kind, 4);
  set(28, h.largestRecord, 4);
  const double bounds[4] = {h.south, h.west, h.north, h.east};
  for (int k = 0; k < 4; ++k) set(32 + 8 * k, std::bit_cast<std::uint64_t>(bounds[k]), 8);
  set(64, h.columns, 2);
  set(66, h.rows, 2);
  set(68, h.flags, 4);
  std::string body;
  // Arrays follow each other without padding, in list order rather than slot order. A first array
  // of 24 bytes with 12-byte items gets offset 216 and count 2, and the next one starts at 240. An
  // empty array still gets an offset, with count 0.
  for (const KitArray& array : arrays) {
    set(array.slot, kHeaderBytes + body.size(), 4);
    set(array.slot + 4, array.bytes.size() / array.itemSize, 4);
    if (array.sized) set(array.slot + 8, array.itemSize, 4);
    body += array.bytes;
  }
  return head + body;
}

// Region (town or map) records and their names.
void regionArrays(const std::vector<std::u16string>& regions, std::vector<KitArray>* arrays) {
  ByteWriter records, names;
  for (const std::u16string& name : regions) {
    records.u32le(0);
    records.u32le(0);
    // The name's position in 16-bit units, taken before the name is written. For the regions ""
    // and "Vaduz" the positions are 0 and 1, as the empty name still takes up its NUL.
    records.u32le(static_cast<std::uint32_t>(names.data().size() / 2));
    putWide(names, name);
  }
  arrays->push_back({72, textOf(records), 12});
  arrays->push_back({88, "", 1});
  arrays->push_back({96, textOf(names), 2});
}

struct KitWord {
  std::u16string key;  // upper-cased, from the word to the name's end
  // Byte offset of the record within the record array, not a running number.
  std::uint32_t record;
  std::uint16_t region;
  // The character after the word's first one, in its original case; 0 at the end of the name.
  std::uint16_t second;
  // Byte distance from the record's start to the word. The name starts at byte 12 in town and POI
  // records alike, and one byte is enough for words that start at character 121 or earlier (12 + 2
  // * 121 = 254).
  std::uint8_t offset;
  std::uint16_t objectClass;
};

// Index entries of every word of the names, sorted, and their letter table.
void wordArrays(std::vector<KitWord> words, std::uint32_t entryBytes, std::vector<KitArray>* arrays) {
  // Sorting puts words with the same first letter next to each other, which lets the letter table
  // describe them by a first index and a count. Equal keys keep the order in which they were
  // added.
  std::stable_sort(words.begin(), words.end(), [](const KitWord& a, const KitWord& b) { return a.key < b.key; });
  ByteWriter entries, letters;
  std::vector<std::int32_t> first;
  std::vector<std::uint32_t> count;
  for (std::uint32_t w = 0; w < words.size(); ++w) {
    const KitWord& word = words[w];
    const char16_t letter = word.key.empty() ? 0 : word.key[0];
    // The table is indexed by character code and grows to the highest first letter. For "Schaan"
    // and "Vaduz" it has 87 rows: row 83 (S) holds 0 and 1, row 86 (V) holds 1 and 1, and the
    // others hold -1 and 0.
    if (letter >= first.size()) {
      first.resize(letter + 1u, -1);
      count.resize(letter + 1u, 0);
    }
    if (first[letter] < 0) first[letter] = static_cast<std::int32_t>(w);
    ++count[letter];
    entries.u32le(word.record);
    entries.u16le(word.region);
    entries.u16le(word.second);
    entries.u8(word.offset);
    // The fields so far make 9 bytes; a filler byte and the class bring the longer form to 12.
    // Other values of entryBytes would not match what is written.
    if (entryBytes == 12) {
      entries.u8(0);
      entries.u16le(word.objectClass);
    }
  }
  for (std::size_t c = 0; c < first.size(); ++c) {
    letters.u32le(static_cast<std::uint32_t>(first[c]));
    letters.u32le(count[c]);
  }
  arrays->push_back({104, textOf(letters), 8});
  arrays->push_back({112, textOf(entries), entryBytes});
}

// Each word start gives one entry whose key runs on to the end of the name. "Town hall" yields
// "TOWN HALL" at offset 12 and "HALL" at 12 + 2 * 5 = 22.
void addWords(const std::u16string& name, std::uint32_t record, std::uint16_t region, std::uint16_t objectClass,
              std::vector<KitWord>* words) {
  for (std::size_t k = 0; k <= name.size(); ++k) {
    if (k < name.size() && (k == 0 || name[k - 1] == u' ') && name[k] != u' ') {
      std::u16string key;
      for (std::size_t j = k; j < name.size(); ++j) key.push_back(upperOf(name[j]));
      words->push_back({key, record, region, k + 1 < name.size() ? name[k + 1] : char16_t{0},
                        static_cast<std::uint8_t>(12 + 2 * k), objectClass});
    }
  }
  // A nameless record still gets one entry, with an empty key that is counted under letter 0.
  if (name.empty()) words->push_back({u"", record, region, 0, 12, objectClass});
}

void putPoiAttribute(ByteWriter& out, const KitPoiAttribute& a) {
  out.u16le(a.code);
  out.u16le(a.type);
  switch (a.type) {
    case 4:
      // "Open daily" is stored with 11, its ten characters and the NUL; the list below has no
      // terminator to count.
      out.u16le(static_cast<std::uint16_t>(a.text.size() + 1));
      putWide(out, a.text);
      break;
    case 6:
      out.u16le(static_cast<std::uint16_t>(a.list.size()));
      for (std::uint16_t v : a.list) out.u16le(v);
      break;
    // Type 1 and unknown types such as 9 share this layout, so an unknown attribute still takes up
    // four value bytes.
    default:
      out.i32le(a.integer);
  }
}

// The shift moves only the stored latitude. The caller chooses the tile from the unshifted
// position, which is how a misplaced POI comes about.
std::string poiRecord(const KitPoi& poi, double latitudeShift) {
  ByteWriter out;
  out.i32le(kitAngle(poi.latitude + latitudeShift));
  out.i32le(kitAngle(poi.longitude));
  out.u16le(0);  // the length, set below
  out.u16le(static_cast<std::uint16_t>(poi.name.size() + 1));
  putWide(out, poi.name);
  out.u32le(0xFFFFFFFF);
  out.u16le(poi.code);
  out.u16le(17501);
  out.u16le(static_cast<std::uint16_t>(poi.attributes.size()));
  for (const KitPoiAttribute& a : poi.attributes) putPoiAttribute(out, a);
  std::string bytes = textOf(out);
  // The length covers the whole record and is known only now. It has to fit 16 bits; "Bakery"
  // without attributes comes to 36 bytes.
  bytes[8] = static_cast<char>(bytes.size() & 0xFF);
  bytes[9] = static_cast<char>(bytes.size() >> 8);
  return bytes;
}

}  // namespace

// The factor is 2^31 / 180, so 47.15 degrees becomes 562521411. Plus 180 degrees would lie one
// past the int32 range, so inputs must stay below it.
std::int32_t kitAngle(double degrees) { return static_cast<std::int32_t>(degrees * 11930464.711111112); }

std::string townSearch(const std::vector<std::u16string>& regions, const std::vector<KitTown>& towns,
                       std::uint16_t version) {
  std::vector<KitArray> arrays;
  regionArrays(regions, &arrays);
  ByteWriter records;
  std::vector<KitWord> words;
  std::uint32_t largest = 0;
  for (const KitTown& town : towns) {
    // Records vary in length, so the index refers to them by this byte offset.
    const auto at = static_cast<std::uint32_t>(records.data().size());
    records.i32le(kitAngle(town.latitude));
    records.i32le(kitAngle(town.longitude));
    records.u16le(town.streets);
    records.u16le(town.main ? 1 : 0);
    putWide(records, town.name);
    largest = std::max(largest, static_cast<std::uint32_t>(records.data().size()) - at);
    addWords(town.name, at, town.region, 0, &words);
  }
  wordArrays(words, version >= 7 ? 12 : 9, &arrays);
  arrays.push_back({120, "", 20});
  arrays.push_back({128, "", 2});
  arrays.push_back({136, textOf(records), 1});
  arrays.push_back({80, "", 2});
  // The bounds are fixed to the box the kit catalogue uses and do not follow the towns passed in.
  KitHeader header{version, 2, largest, 47.0, 9.4, 47.3, 9.7, 32, 32, 1};
  return searchFile(header, arrays);
}

std::string PoiSearch::bytes() const {
  std::vector<KitArray> arrays;
  regionArrays(regions, &arrays);
  // The grid over the points' extent, the records ordered by cell.
  std::int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (const KitPoi& poi : pois) {
    minX = std::min(minX, kitAngle(poi.longitude));
    maxX = std::max(maxX, kitAngle(poi.longitude));
    minY = std::min(minY, kitAngle(poi.latitude));
    maxY = std::max(maxY, kitAngle(poi.latitude));
  }
  // Computed in double because the difference of two int32 angles can overflow.
  const double width = double(maxX) - minX, height = double(maxY) - minY;
  // Rows count from the south, columns from the west. The easternmost or northernmost point
  // divides to the full count and is clamped to the last tile; a zero extent goes to tile 0 on
  // that axis instead of dividing by zero. In the kit's 2 by 2 grid the town hall falls in tile 0,
  // the museum in 1 and the bakery in 3.
  const auto cellOf = [&](const KitPoi& poi) {
    const auto column = std::min<std::uint32_t>(
        width > 0 ? static_cast<std::uint32_t>((kitAngle(poi.longitude) - double(minX)) / (width / columns)) : 0,
        columns - 1u);
    const auto row = std::min<std::uint32_t>(
        height > 0 ? static_cast<std::uint32_t>((kitAngle(poi.latitude) - double(minY)) / (height / rows)) : 0,
        rows - 1u);
    return row * columns + column;
  };
  std::vector<std::size_t> order(pois.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Ordered by tile, then by descending code. The loop below makes a single pass and relies on
  // each tile's records, and each code within a tile, being adjacent.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return cellOf(pois[a]) < cellOf(pois[b]) || (cellOf(pois[a]) == cellOf(pois[b]) && pois[a].code > pois[b].code);
  });
  std::string records;
  std::vector<KitWord> words;
  std::vector<std::uint16_t> classes;
  std::uint32_t largest = 0;
  struct Cell {
    std::uint32_t offset = 0, length = 0, count = 0, firstGroup = 0, groups = 0;
  };
  std::vector<Cell> cells(std::size_t(columns) * rows);
  ByteWriter groups;
  std::uint32_t groupCount = 0;
  // -1 matches no tile or code, so the first record opens both a tile and a group.
  std::int32_t lastCell = -1, lastClass = -1;
  for (std::size_t i : order) {
    const KitPoi& poi = pois[i];
    // misplacedPoi counts positions in pois, not in the sorted order.
    const std::string record = poiRecord(poi, static_cast<std::int32_t>(i) == misplacedPoi ? 1.0 : 0.0);
    const auto at = static_cast<std::uint32_t>(records.size());
    Cell& cell = cells[cellOf(poi)];
    if (static_cast<std::int32_t>(cellOf(poi)) != lastCell) {
      cell.offset = at;
      cell.firstGroup = groupCount;
    }
    // A group is a run of one code within one tile, so the same code in two tiles gives two
    // groups.
    if (static_cast<std::int32_t>(cellOf(poi)) != lastCell || poi.code != lastClass) {
      groups.u16le(poi.code);
      groups.u16le(0);
      groups.u32le(at);
      groups.u32le(0);
      groups.u32le(0);
      groups.u32le(0);
      ++groupCount;
      ++cell.groups;
    }
    lastCell = static_cast<std::int32_t>(cellOf(poi));
    lastClass = poi.code;
    cell.length += static_cast<std::uint32_t>(record.size());
    ++cell.count;
    records += record;
    largest = std::max(largest, static_cast<std::uint32_t>(record.size()));
    addWords(poi.name, at, poi.region, poi.code, &words);
    if (std::find(classes.begin(), classes.end(), poi.code) == classes.end()) classes.push_back(poi.code);
  }
  std::sort(classes.begin(), classes.end());
  // Damage is applied once the tables are complete. Only the count is raised, while length and
  // records stay as they were, so the tile disagrees with its contents. Tile numbers refer to the
  // full grid, as tiles are dropped afterwards.
  if (raisedTile >= 0) ++cells.at(static_cast<std::size_t>(raisedTile)).count;
  if (groupPastTable >= 0) cells.at(static_cast<std::size_t>(groupPastTable)).firstGroup = groupCount + 5;
  // Cuts tiles off the end of both tile tables while the header keeps its columns and rows. The
  // number dropped must not exceed columns * rows.
  cells.resize(cells.size() - droppedTiles);
  if (scrambled) {
    std::uint8_t key[kwlib::kBaseKeySize];
    SearchKey_Get(key);
    for (std::size_t at = 0; at < records.size();) {
      auto* record = reinterpret_cast<std::uint8_t*>(records.data() + at);
      // Read before the XOR, because the length at bytes 8 and 9 is part of the first 12 bytes
      // that get scrambled. Scrambling happens in place, so the offsets already stored in the
      // index, tiles and groups remain valid.
      const std::uint32_t length = record[8] | record[9] << 8;
      Xor_Key32(key, record, 12);
      Xor_Key32(key, record + 12, length - 12);
      at += length;
    }
  }
  ByteWriter codes, topicText, cells20, cells36;
  for (std::uint16_t c : classes) codes.u16le(c);
  putWide(topicText, topic);
  // A second zero after the topic's own NUL ends the text array with an empty string.
  topicText.u16le(0);
  for (const Cell& cell : cells) {
    // Both tile tables start with the same three fields; only the 36-byte form goes on to refer to
    // the groups.
    for (ByteWriter* out : {&cells20, &cells36}) {
      out->u32le(cell.offset);
      out->u32le(cell.length);
      out->u32le(cell.count);
    }
    cells20.u32le(0xFFFFFFFF);
    cells20.u32le(0);
    for (std::uint32_t v : {0u, 0u, cell.firstGroup, cell.groups, 0xFFFFFFFFu, 0xFFFFFFFFu}) cells36.u32le(v);
  }
  wordArrays(words, 12, &arrays);
  arrays.push_back({120, textOf(cells20), 20});
  arrays.push_back({128, textOf(topicText), 2});
  arrays.push_back({136, records, 1});
  arrays.push_back({80, textOf(codes), 2});
  arrays.push_back({164, textOf(cells36), 36, true});
  arrays.push_back({176, textOf(groups), 20, true});
  if (version >= 11) arrays.push_back({192, std::string(24, '\0'), 12, true});
  const double k = 11930464.711111112;
  // Dividing the integer angles gives bounds that match the truncated coordinates in the records.
  // A misplaced POI's shifted latitude is not included.
  KitHeader header{version, 4, largest, minY / k, minX / k, maxY / k, maxX / k, columns, rows, scrambled ? 1u : 0u};
  return searchFile(header, arrays);
}

// Block offsets count from the start of the block area, not of the member. Streets with the
// buildings "1", "3" and "5" split two and one give blocks of 20 and 10 bytes at offsets 0 and 20,
// behind a head of 6 + 2 * 12 = 30 bytes.
std::string addressMember(const std::vector<KitAddressStreet>& streets) {
  ByteWriter head, blocks;
  head.u16le(880);
  head.u32le(static_cast<std::uint32_t>(streets.size()));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;
  for (const KitAddressStreet& street : streets) {
    if (street.sharedWith >= 0) {
      // Repeats the offset and length of the earlier street and ignores this street's own
      // buildings. at() throws if the index does not name a street already placed.
      placed.push_back(placed.at(static_cast<std::size_t>(street.sharedWith)));
    } else {
      const auto at = static_cast<std::uint32_t>(blocks.data().size());
      for (const std::string& number : street.buildings) {
        blocks.f32le(0.8f);
        blocks.f32le(0.16f);
        blocks.bytes(number.data(), number.size());
        blocks.u8(0);
      }
      placed.emplace_back(at, static_cast<std::uint32_t>(blocks.data().size()) - at);
    }
    head.u32le(street.key);
    head.u32le(placed.back().first);
    head.u32le(placed.back().second);
  }
  return textOf(head) + textOf(blocks);
}

// The code page is only printed in the first line; the lines must already be encoded in it.
std::string townTextList(const std::vector<std::string>& lines, unsigned codePage) {
  std::string text = "1|Towns|" + std::to_string(codePage) + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace qctest
