#pragma once
// TownIndexBuilder: the town search of one packaged map (".tnm", version 6,
// type 2): the towns of the map's address search (their streets and house
// positions give their extent) merged with the towns of the text lists the
// package carries, each town with a position, a record and a word entry per
// word of its name, settlement-type words left out.
//
// File (header: kwlib/search/search_file.h; arrays in this order):
//   72   map records, 12 bytes: u32 title position or 0xFFFFFFFF, u16 0,
//        u16 0, u32 file-title position (2-byte units in the text array)
//   88   empty bytes
//   96   text: the file title and the title, UTF-16 with their 0
//   104  letter table
//   112  word entries, 9 bytes: u32 record offset, u16 map index (bits
//        0-11) | 0x8000 main town or more than 1000 streets | 0x4000 fewer
//        than 10 streets, u16 the unit after the word's first letter, u8
//        byte offset of the word in its record
//   120, 128  empty
//   136  records: i32 latitude, i32 longitude, u16 streets, u16 1 main
//        town else 0, the name in UTF-16 with its 0
//   80   empty
// Town text lists: a first line "1|...|<code page>|..." and lines
// "name|latitude|longitude" (decimal degrees); lines starting "#" ignored.

#include <cstdint>
#include <string>
#include <vector>

#include "kwlib/workbench/map/map_set.h"

namespace kwlib::workbench {

inline constexpr std::int32_t kTownEmptyLow = 2147483647;
inline constexpr std::int32_t kTownEmptyHigh = -2147483647 - 1;
inline constexpr std::uint32_t kTownGridSize = 32;
inline constexpr std::size_t kTownRecordNameChars = 121;
inline constexpr std::uint32_t kTownWarnMetres = 20000;

// The members read for town lists, in this order.
extern const char* const kTownListMembers[24];

struct TownItem {
  std::int32_t west = kTownEmptyLow, south = kTownEmptyLow, east = kTownEmptyHigh, north = kTownEmptyHigh;
  std::int32_t longitude = 0, latitude = 0;
  std::u16string name;
  bool withAddresses = false;
  std::uint32_t combinations = 1;
  std::int32_t bracket = -1;  // position of "(" in the name, in characters
  std::uint32_t streets = 0;
  bool mainTown = false;
};

struct TownIndexBuilder {
  struct Word {
    std::uint32_t record = 0;
    std::uint16_t mapFlags = 0;
    std::uint16_t second = 0;
    std::uint8_t offset = 0;
    std::u16string name;  // the town's stored name
    std::uint32_t position = 0;  // of the word in the name, in characters
  };
  std::vector<std::uint8_t> mapRecords;
  std::u16string text;
  std::vector<Word> words;
  std::vector<std::uint8_t> records;
  std::uint32_t columns = kTownGridSize, rows = kTownGridSize;
  std::int32_t west = kTownEmptyLow, south = kTownEmptyLow, east = kTownEmptyHigh, north = kTownEmptyHigh;
  std::uint32_t longestRecord = 0;
  std::vector<TownItem> towns;  // sorted by name, letter case ignored
  std::u16string log;           // warnings and errors, one line each
};

void TownIndexBuilder_Init(TownIndexBuilder* builder);
void TownIndexBuilder_Destroy(TownIndexBuilder* builder);
void TownIndexBuilder_Reset(TownIndexBuilder* builder);
// The towns of the map's address search and text lists; 1, or 0 when the
// map is not in the set.
int TownIndexBuilder_CollectTowns(TownIndexBuilder* builder, MapSet* set, std::int32_t mapIndex,
                                  std::uint32_t* townCount);
// Merges one text list of the map into the towns; false when the member is
// missing or not a town list.
bool TownIndexBuilder_MergeList(TownIndexBuilder* builder, QnmMap* map, const char* member);
// Collects the towns and builds the map record, the records and the words.
int TownIndexBuilder_Build(TownIndexBuilder* builder, MapSet* set, std::int32_t mapIndex, std::uint32_t* townCount);
// Sorts the words and writes the file; 0 when it cannot be written.
int TownIndexBuilder_Write(TownIndexBuilder* builder, const std::string& path);

// A list name: a second part after ",", "(", "^", "/" or "\" put in
// brackets ("^", "/" and "\" removed). The position of the first of them,
// or -1.
std::int32_t TownList_NormalizeName(std::u16string* name);
// The character positions of the indexed words of a town name.
std::vector<std::uint32_t> TownName_WordPositions(const std::u16string& name);

}  // namespace kwlib::workbench
