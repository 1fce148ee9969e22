#pragma once
// MapSet: the packaged maps a search builder works on, addressed by index.
// A map is registered (its catalogue read once for its identity), enabled
// and acquired (opened, use count 100); editions of one map (equal unique
// id) keep only the newest. The set also owns the set-wide cell cache and
// cell-read buffer, which no operation of the system fills.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kwlib/array/name_table.h"
#include "kwlib/workbench/map/qnm_map.h"

namespace kwlib::workbench {

// Entry flags.
inline constexpr std::uint32_t kSetReleased = 0x0001;
inline constexpr std::uint32_t kSetEnabled = 0x0002;
inline constexpr std::uint32_t kSetOwnContainer = 0x0008;
inline constexpr std::uint32_t kSetSlot34 = 0x0040;
inline constexpr std::uint32_t kSetMade = 0x0200;
inline constexpr std::uint32_t kSetSubRouter = 0x0800;
inline constexpr std::uint32_t kSetRegionWithoutMaps = 0x1000;
inline constexpr std::uint32_t kSetFreeSlot = 0x4000;

inline constexpr std::int32_t kSetUseCount = 100;

struct MapSetEntry {
  std::uint16_t version = 0;
  std::uint16_t subversion = 0;
  QnmExtent extent;
  std::int32_t scaMax = -1;
  std::int32_t scale = -1;
  std::uint32_t flags = 0;
  std::uint32_t path = 0;
  std::int32_t wide[3] = {-1, -1, -1};  // the first: "#issueDate:" in UTF-16
  std::int32_t useCount = 0;
  std::int32_t uniqueId = 0;
  std::unique_ptr<QnmMap> map;
};

// The set-wide cell cache of the cell cursor: its budget values are kept,
// no cell is ever put into it.
struct CellCache {
  struct Entry {
    std::int32_t map = -1;
    std::int32_t cell = -1;
    std::unique_ptr<KwDataCell> object;
  };
  std::vector<Entry> entries;
  std::uint64_t budget = 3000000;
  std::uint64_t inUse = 0;
  std::uint64_t lowerMark = 1500000;
  std::uint32_t counter = 0;
  double shrink = 0.5;
  double grow = 2.0;
};

struct CellReadBuffer {
  std::vector<std::uint8_t> bytes;
  std::uint32_t limit = 0x200000;
};

struct MapSet {
  std::vector<MapSetEntry> entries;
  cNameTable paths;
  std::vector<char16_t> wide;
  CellCache cellCache;
  CellReadBuffer readBuffer;
  QnmExtent extent;
  std::string folder;
};

void MapSet_Init(MapSet* set);
void MapSet_Destroy(MapSet* set);
void MapSet_Clear(MapSet* set);
std::int32_t MapSet_AddMap(MapSet* set, const char* path);
std::int32_t MapSet_Register(MapSet* set, const char* path);
int MapSet_Acquire(MapSet* set, std::int32_t index, int* changed);
void MapSet_Release(MapSet* set, std::int32_t index, bool force);
QnmMap* MapSet_GetMap(MapSet* set, std::int32_t index);
int MapSet_GetValue(MapSet* set, std::int32_t index, std::uint32_t slot, QnmValue* value);
const char* MapSet_GetFileName(MapSet* set, std::int32_t index);
// The folder of the map's path with its separator, whole (never cut to 260
// characters); valid until the next call.
const char* MapSet_GetFolder(MapSet* set, std::int32_t index);
KwStream* MapSet_OpenMember(MapSet* set, std::int32_t index, std::uint32_t slot, bool localOnError, bool compare,
                            bool write);
void MapSet_DropCell(MapSet* set, std::int32_t index, std::int32_t cell, std::int32_t value);
const char16_t* MapSet_GetIssueDate(MapSet* set, std::int32_t index);

void CellCache_Release(MapSet* set, std::int32_t mapIndex);

}  // namespace kwlib::workbench
