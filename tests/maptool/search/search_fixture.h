// Search files written by hand from the layouts of the "ESWK" format, for
// the loader and query tests: header fields at their offsets, arrays after
// the header (in byte planes where the new layouts keep them so), records of
// the new layout with alphabet-coded names and house entries, and old-layout
// records with UTF-16 names and house-number blocks. No product writer is used.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/bytes/byte_io.h"

namespace searchfixture {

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
  std::map<std::uint32_t, std::uint32_t> words;  // further u32 header fields by offset
  std::vector<Array> arrays;

  void add(std::uint32_t headerAt, Bytes bytes, std::uint32_t itemSize, bool sized = false, bool planes = false) {
    arrays.push_back({headerAt, std::move(bytes), itemSize, sized, planes});
  }

  Bytes write() const {
    Bytes out(368, 0);
    out[0] = 'E';
    out[1] = 'S';
    out[2] = 'W';
    out[3] = 'K';
    set16(&out, 4, version);
    set32(&out, 20, 368);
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

}  // namespace searchfixture
