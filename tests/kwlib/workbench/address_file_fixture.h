/*
 * Builds the bytes of an address search file in memory from plain lists of towns and streets. A
 * test fills an AddressFile and calls write(), which first takes the sorted word index from
 * words() and then fills one byte writer per array. The arrays are joined behind a header that
 * holds their offsets and counts. Streets are known by their index in the vector while building,
 * but crossings and the road map store the position of a street's word in the sorted index, so the
 * index must exist before the blobs are written.
 */
#pragma once
// Test helper: address search files assembled field by field from the
// stored layout (216-byte header, towns, town names, letter table, word
// index, records, house blobs with crossings, road-object map), with the
// test's own byte writer and word splitting, never the library's writers.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes/byte_io.h"

namespace addressfixture {

using Bytes = std::vector<std::uint8_t>;

struct House {
  std::int32_t lat = 0, lon = 0;
  std::string text;
};

struct Crossing {
  std::uint32_t street = 0;  // index into the file's streets
  std::int32_t lat = 0, lon = 0;
};

struct Street {
  std::u16string name;
  // Shares a 16-bit field with the flags 0x4000 and 0x8000 in write(), so a town number must leave
  // those bits clear; the default 4095 fills the low twelve bits.
  std::uint16_t town = 4095;
  std::int32_t lat = 0, lon = 0;
  std::vector<House> houses;
  std::vector<Crossing> crossings;
};

struct Town {
  std::u16string name;
  std::uint16_t flags = 0;
  std::uint16_t area = 0;
};

// Closing brackets and apostrophes are not in the set and stay inside a word.
inline bool isSeparator(char16_t c) {
  return std::u16string_view(u" \t#$%@&^-+|/({[.,\\\"\u00AB\r\n").find(c) != std::u16string_view::npos;
}

// Covers a to z and the Cyrillic а to я; letters outside these ranges, such as ё or ß, enter the
// keys unchanged.
inline char16_t upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= u'\u0430' && c <= u'\u044F') return static_cast<char16_t>(c - 32);
  return c;
}

struct Word {
  std::uint32_t street = 0;
  std::uint32_t position = 0;  // character index in the name
  // Runs from the word's start to the end of the whole name: Old Town gives the keys OLD TOWN and
  // TOWN.
  std::u16string key;
};

struct AddressFile {
  std::uint16_t version = 5;
  std::uint32_t kind = 3;
  std::uint32_t headerSize = 216;
  std::vector<Town> towns;
  std::vector<Street> streets;
  std::uint32_t longestBlobOverride = 0;  // 0: the real longest blob

  // The word entries in stored order.
  std::vector<Word> words() const {
    std::vector<Word> all;
    for (std::uint32_t s = 0; s < streets.size(); ++s) {
      const std::u16string& name = streets[s].name;
      std::size_t k = 0;
      while (k < name.size()) {
        while (k < name.size() && isSeparator(name[k])) ++k;
        // A name that ends in separators leaves no further word to add.
        if (k >= name.size()) break;
        Word word{s, static_cast<std::uint32_t>(k), {}};
        for (std::size_t j = k; j < name.size(); ++j) word.key.push_back(upper(name[j]));
        all.push_back(word);
        while (k < name.size() && !isSeparator(name[k])) ++k;
      }
    }
    // The stable sort keeps words with equal keys in street order, so streets of the same name
    // have a fixed order in the index.
    std::stable_sort(all.begin(), all.end(), [](const Word& a, const Word& b) { return a.key < b.key; });
    return all;
  }

  Bytes write() const {
    using platform::bytes::ByteWriter;
    const std::vector<Word> index = words();
    // Holds the lowest sorted position among a street's words, which need not be the first word of
    // its name: Old Bridge alone gives BRIDGE at 0 and OLD BRIDGE at 1, so it stores 0. A street
    // without words keeps -1.
    std::vector<std::int64_t> firstWord(streets.size(), -1);
    for (std::uint32_t w = 0; w < index.size(); ++w)
      if (firstWord[index[w].street] < 0) firstWord[index[w].street] = w;

    ByteWriter townBytes, names, records, blobs, letters, wordBytes, roads;
    for (const Town& town : towns) {
      townBytes.u32le(&town == &towns[0] ? 0 : 0xFFFFFFFF);
      townBytes.u16le(town.flags);
      townBytes.u16le(town.area);
      // Counted in 16-bit units, not bytes: after a first town Riga, four letters and a zero, the
      // second name starts at 5.
      townBytes.u32le(static_cast<std::uint32_t>(names.data().size() / 2));
      for (char16_t c : town.name) names.u16le(c);
      names.u16le(0);
    }
    std::vector<std::uint32_t> recordOffset(streets.size());
    std::uint32_t longestRecord = 0, longestBlob = 0;
    for (std::uint32_t s = 0; s < streets.size(); ++s) {
      const Street& street = streets[s];
      const auto blobAt = static_cast<std::uint32_t>(blobs.data().size());
      // The box spans 10 units around the street's own point and takes no account of its houses or
      // crossings.
      blobs.i32le(street.lon - 10);
      blobs.i32le(street.lat - 10);
      blobs.i32le(street.lon + 10);
      blobs.i32le(street.lat + 10);
      blobs.u16le(static_cast<std::uint16_t>(street.crossings.size()));
      blobs.u16le(static_cast<std::uint16_t>(street.houses.size()));
      for (const Crossing& crossing : street.crossings) {
        blobs.u32le(static_cast<std::uint32_t>(firstWord[crossing.street]));
        blobs.i32le(crossing.lat);
        blobs.i32le(crossing.lon);
      }
      for (const House& house : street.houses) {
        // Houses store longitude first, while crossings and street records store latitude first.
        blobs.i32le(house.lon);
        blobs.i32le(house.lat);
        blobs.bytes(house.text.data(), house.text.size());
        blobs.u8(0);
      }
      longestBlob = std::max(longestBlob, static_cast<std::uint32_t>(blobs.data().size()) - blobAt);
      recordOffset[s] = static_cast<std::uint32_t>(records.data().size());
      records.i32le(street.lat);
      records.i32le(street.lon);
      records.u32le(blobAt);
      for (char16_t c : street.name) records.u16le(c);
      records.u16le(0);
      // Twelve bytes of numbers come before the name, so Elm with its terminator takes 12 + 8 = 20
      // bytes.
      longestRecord = std::max(longestRecord, static_cast<std::uint32_t>(records.data().size()) - recordOffset[s]);
    }
    std::vector<std::int32_t> letterFirst;
    std::vector<std::uint32_t> letterCount;
    for (std::uint32_t w = 0; w < index.size(); ++w) {
      const Word& word = index[w];
      const Street& street = streets[word.street];
      const char16_t letter = word.key[0];
      // The table is indexed by the code of the key's first character and grows to reach it: A,
      // code 65, needs 66 rows. Codes that start no word keep -1 and a count of 0.
      if (letter >= letterFirst.size()) {
        letterFirst.resize(letter + 1u, -1);
        letterCount.resize(letter + 1u, 0);
      }
      if (letterFirst[letter] < 0) letterFirst[letter] = static_cast<std::int32_t>(w);
      ++letterCount[letter];
      std::uint16_t flags = street.town;
      // The house count is marked on just one entry per street, its lowest in the index, and only
      // if the street has crossings; 5 to 100 houses set neither flag.
      if (firstWord[word.street] == w && !street.crossings.empty()) {
        if (street.houses.size() < 5) flags |= 0x4000;
        if (street.houses.size() > 100) flags |= 0x8000;
      }
      wordBytes.u32le(recordOffset[word.street]);
      wordBytes.u16le(flags);
      // The character after the word's first one, in the name's own case, or 0 when the name ends
      // there.
      wordBytes.u16le(word.position + 1 < street.name.size() ? street.name[word.position + 1] : 0);
      // Byte offset of the word inside its street record: in Old Town the second word starts at
      // character 4, giving 12 + 8 = 20. One byte holds this up to position 121.
      wordBytes.u8(static_cast<std::uint8_t>(12 + 2 * word.position));
      // Three more bytes widen an entry from 9 to 12.
      if (version >= 7) {
        wordBytes.u8(0);
        wordBytes.u16le(0);
      }
    }
    for (std::size_t c = 0; c < letterFirst.size(); ++c) {
      letters.u32le(static_cast<std::uint32_t>(letterFirst[c]));
      letters.u32le(letterCount[c]);
    }
    for (std::uint32_t s = 0; s < streets.size(); ++s) roads.u32le(static_cast<std::uint32_t>(firstWord[s]));

    // Arrays after the header in the order 72, 88, 96, 104, 112, 136, 144, 156.
    Bytes body;
    // Returns the offset from the start of the file at which the array begins, so the calls below
    // must run in the order of the layout.
    auto append = [&](const ByteWriter& writer) {
      const auto at = static_cast<std::uint32_t>(headerSize + body.size());
      for (std::byte b : writer.data()) body.push_back(static_cast<std::uint8_t>(b));
      return at;
    };
    const std::uint32_t townsAt = append(townBytes), bytesAt = append(ByteWriter()), namesAt = append(names),
                        lettersAt = append(letters), wordsAt = append(wordBytes), recordsAt = append(records),
                        blobsAt = append(blobs), roadsAt = append(roads);
    ByteWriter header;
    header.bytes("ESWK", 4);
    header.u16le(version);
    header.u16le(0x1234);
    header.u16le(7);
    header.u16le(1);
    header.u32le(0);
    header.u32le(0);  // checksum, not read
    header.u32le(headerSize);
    header.u32le(kind);
    header.u32le(longestRecord);
    for (double bound : {47.0, 9.0, 47.5, 9.5}) header.f64le(bound);
    header.u16le(0);
    header.u16le(0);
    header.u32le(0);
    // Counts are in the unit of each array: entries for towns, letters and words, 16-bit units for
    // names, bytes for records and blobs.
    const std::uint32_t pairs[][2] = {
        {townsAt, static_cast<std::uint32_t>(towns.size())},
        {0, 0},
        {bytesAt, 0},
        {namesAt, static_cast<std::uint32_t>(names.data().size() / 2)},
        {lettersAt, static_cast<std::uint32_t>(letterFirst.size())},
        {wordsAt, static_cast<std::uint32_t>(index.size())},
        {0, 0},
        {0, 0},
        {recordsAt, static_cast<std::uint32_t>(records.data().size())},
        {blobsAt, static_cast<std::uint32_t>(blobs.data().size())},
    };
    for (const auto& pair : pairs) {
      header.u32le(pair[0]);
      header.u32le(pair[1]);
    }
    header.u32le(longestBlobOverride ? longestBlobOverride : longestBlob);
    header.u32le(roadsAt);
    header.u32le(static_cast<std::uint32_t>(streets.size()));
    // The fields above take 164 bytes, so 52 zeros follow for a header of 216. A headerSize below
    // 164 would make this unsigned difference wrap.
    header.zeros(headerSize - header.data().size());
    Bytes file;
    for (std::byte b : header.data()) file.push_back(static_cast<std::uint8_t>(b));
    file.insert(file.end(), body.begin(), body.end());
    return file;
  }
};

}  // namespace addressfixture
