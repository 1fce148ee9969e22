#pragma once
// QnmMap, the workbench's open packaged map: the "Catalog" text of a ".qnm"
// zip archive read into tables and a value table of 95 slots, or the same
// tables loaded from a ".kwmap" own container; members found by name,
// extracted into files and opened as streams, preferring or refreshing a
// loose copy beside the map.
//
// Loose copies are named folder + member name; a member name that could
// leave the folder (an absolute path, a drive, "..", any separator) is
// refused, so nothing is read or created outside the map's folder.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kwlib/map/map_tables.h"
#include "kwlib/workbench/cell/data_cell.h"
#include "kwlib/stream/fault.h"
#include "kwlib/stream/stream.h"
#include "kwlib/workbench/data_reader.h"

namespace kwlib::workbench {

inline constexpr std::uint32_t kQnmValueSlots = 95;

// Value-table slots the workbench names.
enum QnmSlot : std::uint32_t {
  kSlotArchive = 0,
  kSlotVerFormat = 1,
  kSlotUniqueId = 2,
  kSlotTitle = 3,
  kSlotLocTitle = 4,
  kSlotScaleKey = 5,
  kSlotScaMax = 6,
  kSlotScale = 7,
  kSlotSouth = 8,
  kSlotWest = 9,
  kSlotNorth = 10,
  kSlotEast = 11,
  kSlotCentreLatitude = 12,
  kSlotCentreLongitude = 13,
  kSlotMainTown = 14,
  kSlotCodePage = 17,
  kSlotVersion = 18,
  kSlotSubversion = 19,
  kSlotAddressSystem = 20,
  kSlotInfRouterPriority = 23,
  kSlotFontCount = 24,
  kSlotStarCount = 26,
  kSlotRoadClassified = 28,
  kSlotReserved34 = 34,
  kSlotInfRouter = 42,
  kSlotInfRouterCell = 43,
  kSlotRouter = 44,
  kSlotRoads = 56,
  kSlotMapTowns = 64,
  kSlotRegionMap = 83,
  kSlotGeneralMap = 84,
};

// Kinds of a value.
enum QnmValueKind : std::int32_t { kValueAbsent = 0, kValueInteger = 1, kValueText = 5, kValueArchive = 9 };

struct QnmValue {
  std::int32_t kind = kValueAbsent;
  std::int32_t integer = 0;
  const char* text = nullptr;
  void* archive = nullptr;
};

// The extent as four i32: west, south, east, north.
struct QnmExtent {
  std::int32_t west = 0x7FFFFFFF;
  std::int32_t south = 0x7FFFFFFF;
  std::int32_t east = static_cast<std::int32_t>(0x80000000u);
  std::int32_t north = static_cast<std::int32_t>(0x80000000u);
};

class QnmMap;

// The map's cache of opened data cells: one entry per member name (letter
// case ignored). While closed, no cell is handed out.
class QnmCellCache {
 public:
  explicit QnmCellCache(QnmMap& map) : m_map(map) {}
  // The entry index and its cell, or -1 and none. A cell that cannot be
  // opened leaves no entry behind.
  std::int32_t GetCell(const char* name, KwDataCell** cell);
  // As GetCell, with the member's bytes already read by the caller: a plain
  // cell opens from them; a coded cell reads its member as GetCell does.
  std::int32_t GetCellFrom(const char* name, std::span<const std::uint8_t> bytes, KwDataCell** cell);
  void Clear();
  void SetClosed(bool closed) { m_closed = closed; }
  std::size_t Count() const { return m_entries.size(); }

 private:
  struct Entry {
    std::unique_ptr<KwDataCell> cell;
    std::string name;
  };
  std::int32_t getCell(const char* name, const std::span<const std::uint8_t>* bytes, KwDataCell** cell);
  QnmMap& m_map;
  std::vector<Entry> m_entries;
  bool m_closed = false;
};

class QnmMap : public FaultRecord {
 public:
  QnmMap();
  ~QnmMap();
  QnmMap(const QnmMap&) = delete;
  QnmMap& operator=(const QnmMap&) = delete;

  // By the path's extension (letter case ignored): ".qnm" → kind 0 and
  // OpenZip, ".kwmap" → kind 1 and OpenKwFile; any other → 0.
  int Open(const char* path, int* kind, QnmExtent* extent);
  int OpenZip(const char* path, QnmExtent* extent);
  int OpenKwFile(const char* path, QnmExtent* extent);
  // Reads a catalogue text (zero-terminated) into the tables as OpenZip does
  // after reading the member; the path names the map file for the defaults.
  int ReadCatalogText(const char* text, const char* path, QnmExtent* extent);
  // Empties the catalogue tables and drops the reader; the value table and
  // the lists keep their contents (every open uses a new map object).
  void Close();
  // Closes the container file; the reader reopens it when a member is read.
  void CloseReader();

  bool GetValue(std::uint32_t slot, QnmValue* out) const;
  // Maps whose cells the map tool converted ("#verFormat:" 1) have coded cells.
  bool HasCodedCells() const;
  // Centre in degrees and the scale (slot 7), which is also returned.
  std::int32_t GetCentre(double* longitude, double* latitude, std::int32_t* scale) const;
  std::int32_t GetRegionMapCount() const;
  std::int32_t GetSlot34() const { return catalog::valueAt(m_tables, kSlotReserved34); }
  void SetCellCacheSlot(std::uint32_t cell, std::int32_t value);

  // Zip: the member's size (offset and flags untouched); own container: the
  // cell record's region and flags, true when its size is not 0.
  bool FindMember(const char* name, std::uint32_t* offset, std::uint32_t* size, std::uint32_t* flags);
  bool FindSlotMember(std::uint32_t slot, const char** name, std::uint32_t* offset, std::uint32_t* size,
                      std::uint32_t* flags);
  // The whole member (unpacked) by name; false when there is none or it
  // cannot be read.
  bool ReadMemberBytes(const char* name, std::vector<std::uint8_t>* bytes);
  // Copies the member (unpacked) into the file through a safe save: a failed
  // extraction leaves no partial file. 1 on success.
  int ExtractMember(const char* name, const char16_t* path);
  // A stream over the member named by the slot, or a loose copy in the folder
  // (see the workbench's rules in qnm_map.cpp); null when neither is had.
  KwStream* OpenMemberStream(const char* folder, std::uint32_t slot, bool localOnError, bool compare, bool write);

  QnmCellCache& CellCache() { return m_cellCache; }
  const catalog::MapTables& tables() const { return m_tables; }
  int openKind() const { return m_openKind; }
  KwDataReader* reader() { return m_reader.get(); }
  const std::string& path() const { return m_path; }

 private:
  friend class CatalogTextReader;

  bool openReader(std::unique_ptr<KwDataReader> reader, const char* path);
  KwStream* openLooseFile(const std::string& path, bool write);

  catalog::MapTables m_tables;
  std::unique_ptr<KwDataReader> m_reader;
  QnmCellCache m_cellCache{*this};
  int m_openKind = 0;
  std::string m_path;
};

}  // namespace kwlib::workbench
