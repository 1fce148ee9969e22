#pragma once
// QnmMap, the map tool's open packaged map: the "Catalog" of a ".qnm" zip
// archive read into 129 numbered catalogue values, the layers with their
// scale entries and the member table (kwlib/map), and the members read as
// streams, binary streams or loose copies in the map's folder. Containers
// (".kwnet", ".kwweb") open with the cell container; ".kwmap" is refused.

#include <cstdint>
#include <memory>
#include <string>

#include "kwlib/map/map_tables.h"
#include "kwlib/maptool/data_reader.h"
#include "kwlib/stream/bin_stream.h"
#include "kwlib/stream/fault.h"
#include "kwlib/stream/stream.h"

namespace kwlib::maptool {

inline constexpr std::uint32_t kCatalogFields = 129;
inline constexpr std::uint32_t kContainerHeaderSize = 132;

// Catalogue fields the map tool names.
enum CatalogField : std::uint32_t {
  kFieldVerFormat = 1,
  kFieldUniqueId = 2,
  kFieldTitle = 3,
  kFieldLocTitle = 4,
  kFieldScaleKey = 5,
  kFieldScale = 7,
  kFieldSouth = 8,
  kFieldWest = 9,
  kFieldNorth = 10,
  kFieldEast = 11,
  kFieldCentreLatitude = 12,
  kFieldCentreLongitude = 13,
  kFieldCodePage = 17,
  kFieldVersion = 18,
  kFieldSubversion = 19,
  kFieldReserved22 = 22,
  kFieldInfRouterPriority = 23,
  kFieldFontCount = 24,
  kFieldRegionWasSet = 27,
  kFieldChildCount = 28,
  kFieldReserved34 = 34,
  kFieldSecondCreatedBy = 35,
  kFieldInfRouter = 42,
  kFieldInfRouterMember = 43,
  kFieldRouter = 44,
  kFieldCreatedBy = 51,
  kFieldMapTowns = 64,
  kFieldRegionMap = 83,
  kFieldGeneralMap = 84,
  kFieldReserved91 = 91,
  kField3DModelsMember = 93,
  kFieldEntries = 107,
  kFieldWideLocTitle = 117,
  kFieldDefTown = 118,
  kFieldSearchName = 119,
};

// Kinds GetRecord reports.
enum RecordKind : std::int32_t { kRecordAbsent = 0, kRecordNumber = 1, kRecordWide = 4, kRecordText = 5, kRecordHandle = 9 };

struct CatalogRecord {
  std::int32_t kind = kRecordAbsent;
  std::int32_t number = 0;
  const char* text = nullptr;
  const char16_t* wide = nullptr;
  void* handle = nullptr;
};

struct MemberLocation {
  std::uint32_t member = 0xFFFFFFFFu;  // number in the member table (containers)
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
};

class KwMapCatalog;

class QnmMap : public FaultRecord {
 public:
  explicit QnmMap(KwMapCatalog* owner = nullptr);
  ~QnmMap();
  QnmMap(const QnmMap&) = delete;
  QnmMap& operator=(const QnmMap&) = delete;

  // By the extension, letter case ignored: ".qnm" the archive and its
  // catalogue, kind 0; ".kwnet" or ".kwweb" the own container, kind 1; any
  // other extension (".kwmap" included) → false.
  bool Open(const char* path, catalog::Box* extent, std::uint32_t* fileSize, int* kind);
  // The own container (qnm_container.cpp): error 0 success, 2 the file or
  // its header cannot be read or is no container, 4 a table cannot be read,
  // does not fit the file or disagrees with the others, or there are no
  // catalogue values.
  bool OpenContainer(catalog::Box* extent, std::uint32_t* fileSize, const char* path, int* error);
  // Reads count items of the table's item size at the offset of the open
  // container; a count of 0 is success. False (table empty) when the region
  // does not lie in the file or cannot be read.
  bool ReadSection(cArray* table, std::uint32_t offset, std::uint32_t count);
  bool OpenCatalog(catalog::Box* extent, const char* path);
  // Reads a catalogue text (zero-terminated) as OpenCatalog does after
  // reading the member; the path names the archive for the defaults.
  bool ReadCatalogText(const char* text, const char* path, catalog::Box* extent);
  void Close();
  void CloseReader();

  bool GetRecord(std::uint32_t field, CatalogRecord* out) const;
  std::int32_t Field(std::uint32_t field) const { return catalog::valueAt(m_tables, field); }
  // Latitude, longitude (degrees) and scale of fields 12, 13 and 7.
  void GetCentre(double* latitude, double* longitude, std::int32_t* scale) const;
  void ClearReservedValues();
  std::int32_t GetField34() const;
  std::int32_t GetChildMapCount() const;
  const char* GetChildMapName(std::uint32_t n) const;
  std::int32_t Get3DModelsMember() const;

  bool FindMember(MemberLocation* out, const char* name);
  bool FindMemberByKind(MemberLocation* out, std::uint32_t kind, const char** name);
  bool ExtractMember(const char* name, const char* outputPath);
  bool DeleteMemberFile(const char* folder, std::uint32_t kind);
  bool OpenMemberBinStream(std::uint32_t kind, KwIo::CBinStream** out);
  // A stream over the member of that kind, or a loose copy in the folder.
  KwStream* OpenMemberStream(const char* folder, std::uint32_t kind, bool needSeekable, bool checkLoose, bool update,
                             bool inMemory);

  const catalog::MapTables& tables() const { return m_tables; }
  catalog::MapTables& tables() { return m_tables; }
  // The container header's words (zero for a zip archive).
  std::uint32_t HeaderFlags() const;
  std::uint32_t ConvertedAt() const;
  KwDataReader* reader() { return m_reader.get(); }
  // The path the map was opened from, and whether its catalogue had
  // "#citynames on".
  const std::string& Path() const { return m_path; }
  bool CityNames() const { return m_cityNames; }
  // The town search's name (field 64) is the default "<map>.tnm", not one
  // the catalogue gave.
  bool TownSearchByDefault() const { return m_townsByDefault; }

 private:
  friend class MapToolCatalogReader;

  KwStream* openLooseCopy(const std::string& path, bool update);

  catalog::MapTables m_tables;
  std::uint8_t m_header[kContainerHeaderSize] = {};
  std::unique_ptr<KwDataReader> m_reader;
  std::string m_path;
  KwMapCatalog* m_owner;
  bool m_fromContainer = false;
  bool m_cityNames = false;
  bool m_townsByDefault = false;
};

// Why a map at the path does not open, in words for a message: not a name
// QnmMap::Open takes, a container it cannot read, or for ".qnm" what
// kwlib::describePackageFailure finds ("not a zip archive").
std::string MapLoadFailure(const char* path);

// A file stream over a loose copy, for reading or (update) reading and
// writing in place; null when it does not open.
KwStream* OpenLooseFile(const std::string& path, bool update);

}  // namespace kwlib::maptool
