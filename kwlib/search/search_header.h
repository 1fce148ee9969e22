#pragma once
// The header of every search file (magic "ESWK"): street, town and object
// searches of the map tool (368 bytes) and the address, town and POI searches
// of the workbench's export (the first 216 bytes of the same layout). One
// reader and one writer serve both; fields beyond the size given stay 0.
//
//   offset  field                       offset  field
//   0       magic "ESWK"                112     name index (ArrayRef)
//   4       u16 version                 120     cells
//   6       u16 hour stamp              128     16-bit words
//   8       u16 map version             136     records
//   10      u16 map sub-version         144     house-number blocks
//   12      u16 language code           152     u32 house block buffer size
//   16      u32 checksum                156     street first positions
//   20      u32 header size             164     object cells (ArrayRefSized)
//   24      u32 kind                    176     category runs (sized)
//   28      u32 largest record          188     u32 minute stamp
//   32      f64 south, west, north,     192     workbench: sized array of
//           east (degrees, to 63)               12-byte items
//   64      u16 columns, u16 rows       224     u32 packed base, length, 1
//   68      u32 flags                   236     packed cell tables (2, sized)
//   72      regions (ArrayRef)          260     alphabet (sized)
//   80      class codes                 272     eight sized object tables;
//   88      single-byte names                   the one at 320 is the second
//   96      wide names                          name index of street and
//   104     letter table                        town searches

#include <cstdint>

#include "kwlib/array/c_array.h"

inline constexpr std::uint32_t kSearchHeaderBytes = 368;
inline constexpr std::uint32_t kSearchHeaderWorkbenchBytes = 216;
inline constexpr std::uint32_t kSearchKindTown = 2;
inline constexpr std::uint32_t kSearchKindStreet = 3;
inline constexpr std::uint32_t kSearchKindObject = 4;
inline constexpr std::uint32_t kSearchFlagScrambled = 1;
inline constexpr std::uint32_t kSearchFlagConverted = 2;
inline constexpr int kSearchObjectTables = 8;
inline constexpr int kSearchSecondIndexTable = 4;  // the table at 320

struct SearchHeader {
  std::uint16_t version = 0;
  std::uint16_t hourStamp = 0;
  std::uint16_t mapVersion = 0;
  std::uint16_t mapSubVersion = 0;
  std::uint16_t language = 0;
  std::uint32_t checksum = 0;
  std::uint32_t headerSize = kSearchHeaderBytes;
  std::uint32_t kind = 0;
  std::uint32_t largestRecord = 0;
  double south = 0, west = 0, north = 0, east = 0;
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  std::uint32_t flags = 0;
  ArrayRef regions, classCodes, narrowNames, wideNames, letters, nameIndex, cells, words16, recordArea, houseBlocks;
  std::uint32_t houseBlockBuffer = 0;
  ArrayRef streetPositions;
  ArrayRefSized objectCells, categoryRuns;
  std::uint32_t minuteStamp = 0;
  ArrayRefSized extraItems;
  std::uint32_t packedBase = 0, packedLength = 0, packedWord = 0;
  ArrayRefSized packedCells, packedCells2, alphabet;
  ArrayRefSized objectTables[kSearchObjectTables];
};

// Reads the fields that lie within the first `size` bytes (216 or 368); false
// when the block is shorter or the magic is not "ESWK".
bool SearchHeader_Read(const std::uint8_t* bytes, std::uint32_t size, SearchHeader* header);
// The form a stored header takes (216 or 368 bytes), by its header size at
// 20, from the first 216 bytes of the file; 0 when they are not there.
std::uint32_t SearchHeader_StoredForm(const std::uint8_t* bytes, std::uint32_t size);
// Whether the tables the header places lie within a file of that size: each
// plain table (its items are at least a byte each) and, in the export's
// 216-byte form, each sized table; in a layout packed per cell the packed
// block. False for a file cut short behind its header.
bool SearchHeader_FitsFile(const SearchHeader& header, std::uint32_t storedForm, std::uint64_t fileSize);
// Writes `size` bytes (216 or 368); fields beyond them are left out.
void SearchHeader_Write(const SearchHeader& header, std::uint8_t* out, std::uint32_t size);
