#pragma once
// The table directory at the start of the own cell container, as both
// programs' catalogue readers read it:
//
//   bytes   table                                   item size
//   24-31   layers                                  36
//   32-39   cell groups                             36
//   40-47   cells                                   60
//   48-55   name index (u32 cell numbers)            4
//   56-63   text pool (bytes)                        1
//   64-71   wide text pool (UTF-16 units)            2
//   72-79   catalogue value table (i32 slots)        4
//   80-87   map list (u32 text-pool offsets)         4
//
// each an {u32 offset, u32 count} pair; the other bytes of the 108-byte
// directory belong to the map tool's header. A member is a region of the file
// named by its cell record: flags at +32 (bit 0: a packed stream), offset at
// +44, size at +48; size 0 means "not present".
//
// Every table and every member region is checked against the file's size, so
// a damaged directory is refused before anything is allocated or read.

#include <cstdint>

#include "kwlib/array/c_array.h"
#include "kwlib/stream/stream.h"

namespace kwlib {

enum class ContainerTable : std::uint32_t {
  kLayers,
  kCellGroups,
  kCells,
  kNameIndex,
  kTextPool,
  kWidePool,
  kValueTable,
  kMapList,
};
inline constexpr std::uint32_t kContainerTableCount = 8;
inline constexpr std::uint32_t kContainerDirectorySize = 108;
inline constexpr std::uint32_t kContainerDirectoryFirstPair = 24;
inline constexpr std::uint16_t kContainerItemSize[kContainerTableCount] = {36, 36, 60, 4, 1, 2, 4, 4};
inline constexpr std::uint32_t kContainerCellRecordSize = 60;

struct ContainerDirectory {
  ArrayRef tables[kContainerTableCount];
};

struct ContainerMember {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  bool packed = false;
};

// Takes the eight pairs from the directory's bytes (at least 108) and checks
// that each table lies inside a file of fileSize bytes.
bool parseContainerDirectory(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t fileSize,
                             ContainerDirectory* directory);
// Reads the directory from offset 0 of the stream (its size is the file's).
bool readContainerDirectory(KwStream* stream, ContainerDirectory* directory);
// Loads one table (item size set from the layout) from the stream.
bool loadContainerTable(KwStream* stream, const ContainerDirectory& directory, ContainerTable table, cArray* array);
// The member region of a 60-byte cell record; false for a record whose size
// is 0 (no member) or whose region does not lie inside the file.
bool containerCellMember(const std::uint8_t* cellRecord, std::uint32_t fileSize, ContainerMember* member);

}  // namespace kwlib
