// Search files written by hand from the layouts of the "ESWK" format, for
// the loader and query tests: header fields at their offsets, arrays after
// the header (in byte planes where the new layouts keep them so), records of
// the new layout with alphabet-coded names and house entries, and old-layout
// records with UTF-16 names and house-number blocks. No product writer is used.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/packed_stream.h"
#include "kwlib/maptool/streams.h"
#include "kwlib/maptool/text/letter_tables.h"
#include "maptool/search/search_data.h"
#include "maptool/search/search_query.h"
#include "platform/bytes/byte_io.h"

namespace searchfixture {

using kwlib::maptool::KwStreamMemory;
using kwlib::maptool::PackedStream_Write;

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes* out, std::uint32_t value) {
  out->push_back(static_cast<std::uint8_t>(value));
  out->push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void put32(Bytes* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void set16(Bytes* out, std::size_t at, std::uint32_t value) {
  (*out)[at] = static_cast<std::uint8_t>(value);
  (*out)[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void set32(Bytes* out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Degrees to 32-bit angles, truncated toward zero.
inline std::int32_t angle(double degrees) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(degrees * 11930464.711111112));
}

// All first bytes of the items, then all second bytes, ...
inline Bytes toPlanes(const Bytes& items, std::uint32_t itemSize) {
  const std::size_t n = items.size() / itemSize;
  Bytes planes(items.size());
  for (std::size_t i = 0; i < n; ++i)
    for (std::uint32_t j = 0; j < itemSize; ++j) planes[j * n + i] = items[i * itemSize + j];
  return planes;
}

struct Array {
  std::uint32_t headerAt;
  Bytes bytes;
  std::uint32_t itemSize;
  bool sized;
  bool planes;
};

struct File {
  std::uint16_t version = 7;
  std::uint32_t kind = 3;
  std::uint32_t largestRecord = 300;
  double south = 50, west = 10, north = 60, east = 20;
  std::uint16_t columns = 0, rows = 0;
  std::uint32_t flags = 0;
  std::uint32_t houseBlockBuffer = 0;
  std::uint32_t headerBytes = 368;  // 216: the short form the export writes
  std::map<std::uint32_t, std::uint32_t> words;  // further u32 header fields by offset
  std::vector<Array> arrays;
  // Packed layout: the cell blocks (base and length at 224 and 228, the word
  // 1 at 232) and the packed object tables (offset, packed length, 14).
  Bytes packedBlocks;
  Bytes packedTables[8];

  void add(std::uint32_t headerAt, Bytes bytes, std::uint32_t itemSize, bool sized = false, bool planes = false) {
    arrays.push_back({headerAt, std::move(bytes), itemSize, sized, planes});
  }

  Bytes write() const {
    Bytes out(headerBytes, 0);
    out[0] = 'E';
    out[1] = 'S';
    out[2] = 'W';
    out[3] = 'K';
    set16(&out, 4, version);
    set32(&out, 20, headerBytes);
    set32(&out, 24, kind);
    set32(&out, 28, largestRecord);
    const double bounds[4] = {south, west, north, east};
    for (int k = 0; k < 4; ++k) platform::bytes::storeF64le(out.data() + 32 + 8 * k, bounds[k]);
    set16(&out, 64, columns);
    set16(&out, 66, rows);
    set32(&out, 68, flags);
    set32(&out, 152, houseBlockBuffer);
    for (const auto& [at, value] : words) set32(&out, at, value);
    for (const Array& array : arrays) {
      const std::uint32_t count = static_cast<std::uint32_t>(array.bytes.size() / array.itemSize);
      set32(&out, array.headerAt, static_cast<std::uint32_t>(out.size()));
      set32(&out, array.headerAt + 4, count);
      if (array.sized) set32(&out, array.headerAt + 8, array.itemSize);
      const Bytes stored = array.planes ? toPlanes(array.bytes, array.itemSize) : array.bytes;
      out.insert(out.end(), stored.begin(), stored.end());
    }
    if (!packedBlocks.empty()) {
      set32(&out, 224, static_cast<std::uint32_t>(out.size()));
      set32(&out, 228, static_cast<std::uint32_t>(packedBlocks.size()));
      set32(&out, 232, 1);
      out.insert(out.end(), packedBlocks.begin(), packedBlocks.end());
    }
    for (int k = 0; k < 8; ++k) {
      if (packedTables[k].empty()) continue;
      set32(&out, 272 + 12 * k, static_cast<std::uint32_t>(out.size()));
      set32(&out, 276 + 12 * k, static_cast<std::uint32_t>(packedTables[k].size()));
      set32(&out, 280 + 12 * k, 14);
      out.insert(out.end(), packedTables[k].begin(), packedTables[k].end());
    }
    return out;
  }
};

// Region records (one per name) and the wide names they point at.
inline void addRegions(File* file, const std::vector<std::u16string>& names, bool planes) {
  Bytes records, wide;
  std::uint32_t at = 0;
  for (const std::u16string& name : names) {
    put32(&records, 0xFFFFFFFFu);
    put16(&records, 0);
    put16(&records, 0);
    put32(&records, at);
    for (char16_t c : name) put16(&wide, c);
    put16(&wide, 0);
    at += static_cast<std::uint32_t>(name.size()) + 1;
  }
  file->add(72, records, 12, false, planes);
  file->add(96, wide, 2, false, planes);
}

struct House {
  std::int32_t longitude, latitude;
  std::u16string text;
};

struct Street {
  std::u16string name;
  std::int32_t latitude, longitude;
  std::uint32_t region = 0;
  std::vector<House> houses;
  std::vector<std::uint32_t> wordStarts{0};  // indexed words
};

// New-layout records of streets (or towns) with an alphabet, and the sorted
// name index of 6-byte entries; the second index sorts by the upper-cased
// texts with one substitution (U+00DC -> U, as a letter table would).
struct NewLayout {
  Bytes records;
  std::vector<std::uint32_t> offsets;
  std::u16string alphabet;
  Bytes index, secondIndex;

  explicit NewLayout(const std::vector<Street>& streets, std::uint32_t recordBase = 0) {
    std::set<char16_t> letters;
    for (const Street& s : streets) {
      letters.insert(s.name.begin(), s.name.end());
      for (const House& h : s.houses) letters.insert(h.text.begin(), h.text.end());
    }
    alphabet.assign(letters.begin(), letters.end());
    records.assign(recordBase, 0);
    for (const Street& s : streets) {
      offsets.push_back(static_cast<std::uint32_t>(records.size()));
      const std::size_t head = records.size();
      put32(&records, static_cast<std::uint32_t>(s.latitude));
      put32(&records, static_cast<std::uint32_t>(s.longitude));
      put16(&records, 0);
      put16(&records, static_cast<std::uint32_t>(s.houses.size()));
      records.push_back(static_cast<std::uint8_t>(s.name.size()));
      for (char16_t c : s.name) records.push_back(code(c));
      put32(&records, static_cast<std::uint32_t>(s.longitude) >> 4);
      put32(&records, static_cast<std::uint32_t>(s.latitude) >> 4);
      put16(&records, 10);
      put16(&records, 20);
      for (const House& h : s.houses) {
        put32(&records, static_cast<std::uint32_t>(h.longitude));
        put32(&records, static_cast<std::uint32_t>(h.latitude));
        records.push_back(static_cast<std::uint8_t>(h.text.size()));
        for (char16_t c : h.text) records.push_back(code(c));
      }
      set16(&records, head + 8, static_cast<std::uint32_t>(records.size() - head));
    }
    struct Entry {
      std::u16string text, name;
      std::uint32_t region, reference, word;
    };
    std::vector<Entry> entries, second;
    for (std::size_t k = 0; k < streets.size(); ++k) {
      const Street& s = streets[k];
      for (std::uint32_t w : s.wordStarts) {
        const std::uint32_t offset = offsets[k];
        const std::uint32_t reference = (offset & 0xFFFFFF) | (w << 24) | ((offset >> 24) & 3) << 30;
        std::uint32_t word = s.region;
        if (s.houses.size() < 5) word |= 0x4000;
        else if (s.houses.size() > 100) word |= 0x8000;
        entries.push_back({upper(s.name.substr(w)), upper(s.name), s.region, reference, word});
        second.push_back({substitute(upper(s.name.substr(w))), substitute(upper(s.name)), s.region, reference, word});
      }
    }
    auto order = [](const Entry& a, const Entry& b) {
      if (a.text != b.text) return a.text < b.text;
      if (a.name != b.name) return a.name < b.name;
      return a.region < b.region;
    };
    std::sort(entries.begin(), entries.end(), order);
    std::sort(second.begin(), second.end(), order);
    for (const Entry& e : entries) {
      put32(&index, e.reference);
      put16(&index, e.word);
    }
    for (const Entry& e : second) {
      put32(&secondIndex, e.reference);
      put16(&secondIndex, e.word);
    }
  }

  std::uint8_t code(char16_t c) const { return static_cast<std::uint8_t>(alphabet.find(c)); }

  static std::u16string upper(std::u16string text) {
    for (char16_t& c : text) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
      if (c >= u'\u00E0' && c <= u'\u00FE' && c != u'\u00F7') c = static_cast<char16_t>(c - 32);
      if (c >= u'\u0430' && c <= u'\u044F') c = static_cast<char16_t>(c - 32);
      if (c == u'\u0451' || c == u'\u0401') c = u'\u0415';  // the program's case tables fold it
      if (c == u'\u04D9') c = u'\u04D8';
    }
    return text;
  }
  static std::u16string substitute(std::u16string text) {
    for (char16_t& c : text)
      if (c == u'\u00DC') c = u'U';
    return text;
  }

  Bytes alphabetBytes() const {
    Bytes bytes;
    for (char16_t c : alphabet) put16(&bytes, c);
    return bytes;
  }
};

// The checksum of the search files, written out here from its definition:
// reflected, constant 0xEDB88321, no initial or final complement.
inline std::uint32_t crc(const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (int bit = 0; bit < 8; ++bit) {
      const bool odd = ((value ^ (bytes[i] >> bit)) & 1) != 0;
      value = odd ? (value >> 1) ^ 0xEDB88321u : value >> 1;
    }
  return value;
}

inline void putWide(Bytes* out, const std::u16string& text) {
  for (char16_t c : text) put16(out, c);
  put16(out, 0);
}

// A new-layout file of the kind with the regions, the name index, the
// records and the alphabet, all in byte planes.
inline File plainNewFile(const NewLayout& layout, std::uint32_t kind, std::uint16_t version,
                         const std::vector<std::u16string>& regions = {u"R"}) {
  File file;
  file.version = version;
  file.kind = kind;
  addRegions(&file, regions, true);
  file.add(112, layout.index, 6, false, true);
  file.add(136, layout.records, 1, false, true);
  file.add(260, layout.alphabetBytes(), 2, true, true);
  return file;
}

// Old-layout street search (version 5): records with UTF-16 names and the
// byte offset of the street's house block, 9-byte index entries, house blocks
// with their junctions, 4-byte first positions.
struct OldHouse {
  std::int32_t longitude, latitude;
  std::string text;  // in the map's code page
};
struct OldStreet {
  std::u16string name;
  std::int32_t latitude, longitude;
  std::uint32_t region = 0;
  std::uint16_t junctions = 0;
  std::vector<OldHouse> houses;
};

struct OldStreetLayout {
  Bytes records, index, blocks;
  std::vector<std::uint32_t> offsets;
  std::uint32_t largestBlock = 0;

  explicit OldStreetLayout(const std::vector<OldStreet>& streets) {
    for (const OldStreet& s : streets) {
      offsets.push_back(static_cast<std::uint32_t>(records.size()));
      put32(&records, static_cast<std::uint32_t>(s.latitude));
      put32(&records, static_cast<std::uint32_t>(s.longitude));
      put32(&records, static_cast<std::uint32_t>(blocks.size()));
      putWide(&records, s.name);
      const std::size_t head = blocks.size();
      for (int k = 0; k < 2; ++k) {
        put32(&blocks, static_cast<std::uint32_t>(s.longitude));
        put32(&blocks, static_cast<std::uint32_t>(s.latitude));
      }
      put16(&blocks, s.junctions ? (s.junctions | 0x8000u) : 0u);
      put16(&blocks, static_cast<std::uint32_t>(s.houses.size()));
      blocks.insert(blocks.end(), std::size_t(12) * s.junctions, 0xEE);
      for (const OldHouse& h : s.houses) {
        put32(&blocks, static_cast<std::uint32_t>(h.longitude));
        put32(&blocks, static_cast<std::uint32_t>(h.latitude));
        blocks.insert(blocks.end(), h.text.begin(), h.text.end());
        blocks.push_back(0);
      }
      largestBlock = std::max<std::uint32_t>(largestBlock, static_cast<std::uint32_t>(blocks.size() - head));
    }
    std::vector<std::size_t> order(streets.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return NewLayoutUpper(streets[a].name) < NewLayoutUpper(streets[b].name); });
    for (std::size_t k : order) {
      put32(&index, offsets[k]);
      put16(&index, streets[k].region);
      put16(&index, streets[k].name.size() > 1 ? streets[k].name[1] : 0);
      index.push_back(12);
    }
  }
  static std::u16string NewLayoutUpper(const std::u16string& text) { return NewLayout::upper(text); }

  File file(std::uint16_t version = 5) const {
    File f;
    f.version = version;
    f.kind = 3;
    addRegions(&f, {u"Ost", u"West"}, false);
    f.add(112, index, 9);
    f.add(136, records, 1);
    f.add(144, blocks, 1);
    f.houseBlockBuffer = largestBlock;
    Bytes positions;
    for (std::size_t k = 0; k < offsets.size(); ++k) put32(&positions, static_cast<std::uint32_t>(k * 10 + 1));
    f.add(156, positions, 4);
    return f;
  }
};

// Old-layout town search (versions 5 to 7): 12-byte heads (latitude,
// longitude, main-town flag) and UTF-16 names.
inline File oldTownFile(std::uint16_t version, const std::vector<std::u16string>& names, Bytes* recordsOut = nullptr) {
  Bytes records, index;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::uint32_t offset = static_cast<std::uint32_t>(records.size());
    put32(&records, static_cast<std::uint32_t>(angle(50 + 0.1 * double(k))));
    put32(&records, static_cast<std::uint32_t>(angle(10 + 0.1 * double(k))));
    put32(&records, k == 0 ? 1u : 0u);
    putWide(&records, names[k]);
    put32(&index, offset);
    put16(&index, 0);
    put16(&index, names[k].size() > 1 ? names[k][1] : 0);
    index.push_back(12);
  }
  File f;
  f.version = version;
  f.kind = 2;
  addRegions(&f, {u"Land"}, false);
  f.add(112, index, 9);
  f.add(136, records, 1);
  f.add(128, Bytes{'t', 0, 0, 0}, 2);
  if (recordsOut) *recordsOut = records;
  return f;
}

// Packs bytes as a packed stream of method 3 (zlib) with the core's codec.
inline Bytes packZlib(const Bytes& bytes) {
  cArray in, out;
  cArray_Init(&in, 1, 1024);
  cArray_Init(&out, 1, 1024);
  cArray_Assign(&in, static_cast<std::uint32_t>(bytes.size()), bytes.data());
  Bytes packed;
  {
    KwStreamMemory source(&in), destination(&out);
    if (source.Rewind() && destination.Reset(0) &&
        PackedStream_Write(3, &source, &destination, 4096)) {
      const auto* p = static_cast<const std::uint8_t*>(out.items);
      packed.assign(p, p + out.count);
    }
  }
  cArray_Free(&in);
  cArray_Free(&out);
  return packed;
}

// Object searches. A POI with its category (the region index of the file)
// and class code; `cell` is its grid cell in the packed layout.
struct Poi {
  std::u16string name;
  std::int32_t latitude, longitude;
  std::uint16_t category = 0;
  std::uint16_t classCode = 18000;
  std::uint32_t cell = 0;
};

// Version 10 records: head, UTF-16 name, u32 -1, class code, category, 0.
inline Bytes poiRecordV10(const Poi& p) {
  Bytes r;
  put32(&r, static_cast<std::uint32_t>(p.latitude));
  put32(&r, static_cast<std::uint32_t>(p.longitude));
  put16(&r, 0);
  put16(&r, 0);
  putWide(&r, p.name);
  put32(&r, 0xFFFFFFFFu);
  put16(&r, p.classCode);
  put16(&r, p.category);
  put16(&r, 0);
  set16(&r, 8, static_cast<std::uint32_t>(r.size()));
  return r;
}

// Packed-layout records: head, two carried bytes, the attribute count and the
// name as attribute 17501 of type 15 (1-based alphabet codes).
inline Bytes poiRecordPacked(const Poi& p, const std::u16string& alphabet) {
  Bytes r;
  put32(&r, static_cast<std::uint32_t>(p.latitude));
  put32(&r, static_cast<std::uint32_t>(p.longitude));
  put16(&r, 0);
  put16(&r, 0);
  put32(&r, 0);
  put16(&r, 0);
  put16(&r, 2);
  put16(&r, 20000);  // the category list, type 6
  put16(&r, 6);
  put16(&r, 1);
  put16(&r, p.category);
  put16(&r, 17501);
  put16(&r, 15);
  put16(&r, static_cast<std::uint32_t>(p.name.size()));
  for (char16_t c : p.name) r.push_back(static_cast<std::uint8_t>(alphabet.find(c) + 1));
  set16(&r, 8, static_cast<std::uint32_t>(r.size()));
  return r;
}

inline void scramble(Bytes* records, const std::uint8_t key[32]) {
  std::size_t at = 0;
  while (at + 12 <= records->size()) {
    const std::uint32_t length = (*records)[at + 8] | (*records)[at + 9] << 8;
    for (std::size_t j = 0; j < 12; ++j) (*records)[at + j] ^= key[j];
    for (std::size_t i = 0; i + 12 < length && at + 12 + i < records->size(); ++i) (*records)[at + 12 + i] ^= key[i % 32];
    at += length;
  }
}

// One 14-byte object table entry.
inline void putObjectEntry(Bytes* out, std::uint32_t recordInCell, std::uint8_t word, std::uint16_t classCode,
                           std::uint16_t second, std::uint16_t cell, std::uint32_t region) {
  out->push_back(static_cast<std::uint8_t>(recordInCell));
  out->push_back(static_cast<std::uint8_t>(recordInCell >> 8));
  out->push_back(static_cast<std::uint8_t>(recordInCell >> 16));
  out->push_back(word);
  put16(out, classCode);
  put16(out, second);
  put16(out, cell);
  put32(out, region);
}

// The object search of the packed layout (version 12 or later): cells of a
// columns x rows grid over the file's box, each cell's records packed at the
// base, the 40-byte cell table, the alphabet, one object table set (name
// words) or two, and a 12-byte name index over the unpacked records (whose
// positions count the length words in front of each cell's block).
struct PackedObjects {
  std::u16string alphabet;
  std::vector<Bytes> cellRecords;
  std::vector<std::vector<std::uint32_t>> recordAt;  // per POI: offset in its cell block
  std::vector<std::uint32_t> unpackedPosition;     // per POI: offset in the loaded records
  Bytes nameTable;

  PackedObjects(const std::vector<Poi>& pois, std::uint32_t cells) {
    std::set<char16_t> letters;
    for (const Poi& p : pois) letters.insert(p.name.begin(), p.name.end());
    alphabet.assign(letters.begin(), letters.end());
    cellRecords.assign(cells, Bytes());
    std::vector<std::uint32_t> inCell(pois.size());
    for (std::size_t k = 0; k < pois.size(); ++k) {
      Bytes& block = cellRecords[pois[k].cell];
      inCell[k] = static_cast<std::uint32_t>(block.size());
      const Bytes record = poiRecordPacked(pois[k], alphabet);
      block.insert(block.end(), record.begin(), record.end());
    }
    std::vector<std::uint32_t> cellStart(cells);
    std::uint32_t at = 0;
    for (std::uint32_t c = 0; c < cells; ++c) {
      cellStart[c] = at + 4;
      at += 4 + static_cast<std::uint32_t>(cellRecords[c].size());
    }
    for (std::size_t k = 0; k < pois.size(); ++k) {
      unpackedPosition.push_back(cellStart[pois[k].cell] + inCell[k]);
      putObjectEntry(&nameTable, inCell[k], 0, pois[k].classCode, 0, static_cast<std::uint16_t>(pois[k].cell),
                     pois[k].category);
    }
  }

  // Index entries (12 bytes) in the given order.
  Bytes index(const std::vector<Poi>& pois, const std::vector<std::size_t>& order) const {
    Bytes out;
    for (std::size_t k : order) {
      put32(&out, unpackedPosition[k]);
      put16(&out, pois[k].classCode);
      put16(&out, pois[k].name.size() > 1 ? pois[k].name[1] : 0);
      out.push_back(0);
      out.push_back(0);
      put16(&out, pois[k].category);
    }
    return out;
  }

  File file(std::uint16_t version, std::uint16_t columns, std::uint16_t rows, const Bytes& nameIndex,
            const Bytes* secondTable = nullptr) const {
    File f;
    f.version = version;
    f.kind = 4;
    f.columns = columns;
    f.rows = rows;
    f.south = 50;
    f.north = 60;
    f.west = 10;
    f.east = 20;
    addRegions(&f, {u"Food", u"Fuel"}, false);
    Bytes alphabetBytes;
    for (char16_t c : alphabet) put16(&alphabetBytes, c);
    f.add(260, alphabetBytes, 2, true);
    if (!nameIndex.empty()) f.add(112, nameIndex, 12);
    // Packed blocks, their cell table and the tables follow the header's
    // arrays; File::write() puts arrays in order, so the blocks are added as
    // one raw array whose place is recorded at 224.
    Bytes blocks, cellTable;
    for (const Bytes& records : cellRecords) {
      const Bytes packed = packZlib(records);
      Bytes entry(40, 0);
      set32(&entry, 0, 0);
      set32(&entry, 4, static_cast<std::uint32_t>(records.size()));
      set32(&entry, 36, static_cast<std::uint32_t>(blocks.size()));
      cellTable.insert(cellTable.end(), entry.begin(), entry.end());
      blocks.insert(blocks.end(), packed.begin(), packed.end());
    }
    f.add(236, cellTable, 40, true);
    f.packedBlocks = blocks;
    f.packedTables[0] = packZlib(toPlanes(nameTable, 14));
    if (secondTable) f.packedTables[4] = packZlib(toPlanes(*secondTable, 14));
    return f;
  }
};

// Loads search files from bytes held in images that outlive the loaded data,
// with the letter table U = U+00DC.
struct SearchTestBase : ::testing::Test {
  SearchTestBase() {
    SearchData_Init(&data);
    LetterTables_Init();
    LetterTables_AddEqGroup(u"U\u00DC");
    LetterTables_SortEq();
  }
  ~SearchTestBase() override {
    SearchData_Destroy(&data);
    for (cArray& image : images) cArray_Free(&image);
    LetterTables_Free();
  }
  KwStream* stream(const Bytes& bytes) {
    cArray& image = images.emplace_back();
    cArray_Init(&image, 1, 4096);
    cArray_Assign(&image, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    return new KwStreamMemory(&image);
  }
  bool load(const Bytes& bytes, std::int32_t memberKind = 7, std::uint32_t codePage = 0, bool records = true) {
    return SearchData_Load(codePage, &data, stream(bytes), memberKind, 2, records);
  }
  std::vector<std::u16string> search(const std::u16string& text) {
    data.query.text = text;
    std::vector<std::u16string> names;
    if (!SearchData_StartNameSearch(&data)) return names;
    SearchMatch match;
    while (SearchData_NextMatch(&data, &match)) names.push_back(match.name);
    return names;
  }
  void forgetVisits() { data.query.visited.assign(data.query.visited.size(), 0); }

  SearchData data;
  std::deque<cArray> images;
};

}  // namespace searchfixture
