#pragma once
// The records of an open packaged map's tables, as both programs keep them in
// memory and as the own container stores them verbatim. Each table is a
// cArray of raw records; these structs are the unpacked view, read and
// written field by field.
//
// QnmLayer, 36 bytes:
//   0 u32 name (text pool)          4 u32 wide name (wide pool)
//   8 4 x i32 box west, south, east, north (empty: 0x7FFFFFFF x2, 0x80000000 x2)
//  24 u16 first group              26 u16 group count
//  28 u32 visible (1, 0 for "off") 32 u32 POI layer
// QnmCellGroup, 36 bytes (a run of cells with equal first and second scale
// integers and priority):
//   0 i32 first scale integer       4 i32 second scale integer (0 read: -1)
//   8 i32 priority                 12 u32 name (common prefix; -1 until set)
//  16 4 x i32 box                  32 u16 first cell    34 u16 cell count
// QnmCell, 60 bytes:
//   0 u32 name (text pool)          4 4 x i32 west, south, east, north
//  20 i32 cell-cache slot (-1)     24 i32 area height    28 i32 kind (39)
//  32 u32 flags (bit 0: packed member)                   36 i32 0
//  40 i32 priority                 44 u32 member offset  48 u32 member size
//  52, 56 u32 0

#include <cstdint>

#include "kwlib/array/c_array.h"

namespace kwlib::catalog {

inline constexpr std::uint16_t kLayerSize = 36;
inline constexpr std::uint16_t kGroupSize = 36;
inline constexpr std::uint16_t kCellSize = 60;
inline constexpr std::uint32_t kNoText = 0xFFFFFFFFu;
inline constexpr std::int32_t kCellKind = 39;
inline constexpr std::uint32_t kCellPacked = 0x1;

struct Box {
  std::int32_t west = 0x7FFFFFFF;
  std::int32_t south = 0x7FFFFFFF;
  std::int32_t east = static_cast<std::int32_t>(0x80000000u);
  std::int32_t north = static_cast<std::int32_t>(0x80000000u);

  void widen(const Box& other);
};

struct QnmLayer {
  std::uint32_t name = 0;
  std::uint32_t wideName = 0;
  Box box;
  std::uint16_t firstGroup = 0;
  std::uint16_t groupCount = 0;
  std::uint32_t visible = 1;
  std::uint32_t poi = 0;
};

struct QnmCellGroup {
  std::int32_t firstScale = 0;
  std::int32_t secondScale = -1;
  std::int32_t priority = 0;
  std::uint32_t name = kNoText;
  Box box;
  std::uint16_t firstCell = 0;
  std::uint16_t cellCount = 0;
};

struct QnmCell {
  std::uint32_t name = 0;
  Box box;
  std::int32_t cacheSlot = -1;
  std::int32_t areaHeight = 0;
  std::int32_t kind = kCellKind;
  std::uint32_t flags = 0;
  std::int32_t reserved36 = 0;
  std::int32_t priority = 0;
  std::uint32_t memberOffset = 0;
  std::uint32_t memberSize = 0;
  std::uint32_t reserved52 = 0;
  std::uint32_t reserved56 = 0;
};

// Record i of a table (false when i is not below the count or the item size
// is not the record's).
bool readLayer(const cArray& table, std::uint32_t i, QnmLayer* out);
bool readGroup(const cArray& table, std::uint32_t i, QnmCellGroup* out);
bool readCell(const cArray& table, std::uint32_t i, QnmCell* out);
// Overwrites record i; false when it does not exist.
bool writeLayer(cArray& table, std::uint32_t i, const QnmLayer& record);
bool writeGroup(cArray& table, std::uint32_t i, const QnmCellGroup& record);
bool writeCell(cArray& table, std::uint32_t i, const QnmCell& record);
// Appends a record; false when the table cannot grow.
bool appendLayer(cArray& table, const QnmLayer& record);
bool appendGroup(cArray& table, const QnmCellGroup& record);
bool appendCell(cArray& table, const QnmCell& record);

}  // namespace kwlib::catalog
