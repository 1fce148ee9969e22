#pragma once
// The map tool's cells: the KwDataCell interface (its 39 operations in their
// order) and CDataCell, the plain cell of a packaged map, kept in the
// compact tables of "kwlib/cell/plain_cell_store.h". When loaded for a
// conversion it also chooses how many low coordinate bits the converted
// cell drops.

#include <cstdint>
#include <string>
#include <vector>

#include "kwlib/cell/cell_params.h"
#include "kwlib/cell/plain_cell_store.h"
#include "kwlib/maptool/data_reader.h"
#include "kwlib/stream/fault.h"

namespace kwlib::maptool {

class QnmMap;
using cell::AttributeItem;
using cell::CellBox;
using cell::CellParams;
using cell::CellPoint;

class KwRefs {
 public:
  virtual ~KwRefs() = default;
  std::int32_t m_refs = 0;
};

// The values Load takes: the member and its reader, the flags the conversion
// passes (net: a ".kwnet"/".kwweb" target; the two web flags), the cell's
// record in its map's cell table (coded cells mark it fully loaded) and the
// three values a coded cell hands back to the loader of its missing groups.
struct CellLoadRequest {
  bool packed = false;
  bool net = true;
  bool webA = false;
  bool webB = false;
  const char* name = nullptr;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  KwDataReader* reader = nullptr;
  cArray* cellTable = nullptr;  // QnmCell records; null: no record
  std::uint32_t cellIndex = 0;
  bool recordFlag = false;      // bit 13 of the record's flags
  std::int32_t loaderValues[3] = {};  // first reader value, catalogue reader value, cell number
  std::int32_t catalogueValue = 0;
};

// The decoded shape of an inline object (kinds 10 and 12).
struct InlineGeometry {
  std::uint32_t count = 0;
  const CellPoint* points = nullptr;
  std::uint32_t partCount = 0;
  const std::uint32_t* partCounts = nullptr;
  std::uint32_t triangleStart = 0;  // kind 12: the list's first unit / 3
  const std::int16_t* heights = nullptr;
  std::uint32_t heightCount = 0;
  const std::uint8_t* normals = nullptr;  // three bytes per corner
  std::uint32_t normalCount = 0;
};

// What the caller's loader learns from ReportGroupsToLoad: a run of groups
// still to load.
struct GroupRun {
  std::int32_t loaderValues[3] = {};
  std::int32_t code = 0;  // kRunCut or kRunEndsAtLoaded
  std::uint32_t firstGroup = 0;
  std::uint32_t groupCount = 0;
  std::uint32_t blockOffset = 0;
  std::uint32_t bytes = 0;
};
inline constexpr std::int32_t kRunCut = 22;
inline constexpr std::int32_t kRunEndsAtLoaded = 17;
inline constexpr std::uint32_t kRunMaxBytes = 200000;

class KwGroupLoader {
 public:
  virtual ~KwGroupLoader() = default;
  virtual void ReportRun(const GroupRun& run) = 0;
};


// Load errors of the plain cell.
inline constexpr std::int32_t kCellErrorScale = 6;
inline constexpr std::int32_t kCellErrorMapType = 7;
inline constexpr std::int32_t kCellErrorNoGrid = 8;

// Part flags of NextPart and GetLineGeometry.
inline constexpr std::uint32_t kPartFirst = 0x1;
inline constexpr std::uint32_t kPartNested = 0x2;
inline constexpr std::uint32_t kPartReversed = 0x8;
inline constexpr std::uint32_t kPartHeights = 0x80000000u;

// Geometry classes of GetObjectInfo.
inline constexpr int kClassNone = 0;
inline constexpr int kClassPoint = 1;
inline constexpr int kClassLine = 2;
inline constexpr int kClassArea = 3;
inline constexpr int kClassInlineLine = 6;
inline constexpr int kClassInlineArea = 7;

class KwDataCell : public KwRefs {
 public:
  virtual bool Load(const CellLoadRequest& request) = 0;
  virtual bool LoadImage(const std::uint8_t* image, std::uint32_t length) = 0;
  virtual bool ReadParams(const CellLoadRequest& request, CellParams* out) = 0;
  virtual const CellParams* GetParams() const = 0;
  virtual bool GetHeader(const std::uint8_t** out) const = 0;
  virtual std::uint64_t GetMemSize() const = 0;
  virtual void Clear() = 0;
  virtual bool IsIncomplete() const = 0;
  virtual const void* GetMapRecord() const = 0;
  virtual bool GetExtraCounts(std::uint32_t* objects, std::uint32_t* lines) const = 0;
  virtual int GetObjectInfo(std::uint32_t object, std::uint32_t* partCount, CellPoint* centre, const CellBox** box,
                            bool* heights, bool* isExtra) = 0;
  virtual bool ObjectExists(std::uint32_t object) const = 0;
  virtual void MarkObject(std::uint32_t object) = 0;
  virtual bool IsMarked(std::uint32_t object) const = 0;
  virtual bool HasHeights(std::uint32_t object) const = 0;
  virtual bool GetPartBox(std::uint32_t object, std::uint32_t part, CellBox* box, std::int32_t* value) = 0;
  virtual bool NextPart(std::uint32_t object, std::uint32_t* counter, std::uint32_t* line, std::uint32_t* reported,
                        std::uint32_t* partType, CellBox* box, std::uint32_t* count, const CellPoint** points,
                        std::uint32_t* flags) = 0;
  virtual bool GetLineGeometry(std::uint32_t line, CellBox* box, std::uint32_t* count, const CellPoint** points,
                               std::uint32_t* flags) = 0;
  virtual bool GetAttributes(std::uint32_t object, std::uint16_t* classCode, std::uint32_t* count,
                             std::vector<AttributeItem>* items, std::uint32_t* offset) = 0;
  virtual const std::int16_t* GetLineHeights(std::uint32_t line) const = 0;
  virtual std::uint32_t GetTriangleCount(std::uint32_t object) const = 0;
  virtual bool GetTriangles(std::uint32_t object, const std::uint16_t** out) const = 0;
  virtual bool GetInlineGeometry(std::uint32_t object, InlineGeometry* out) = 0;
  virtual std::int32_t GetPartCount(std::uint32_t object) const = 0;
  virtual bool GetPart(std::uint32_t object, std::uint32_t part, std::uint32_t* line, std::uint32_t* reported,
                       std::uint32_t* partType, CellBox* box, std::uint32_t* count, const CellPoint** points,
                       std::uint32_t* flags) = 0;
  virtual bool AssignScaleClasses() = 0;
  virtual bool GetLineScaleClass(std::uint32_t line, std::uint32_t* value) const = 0;
  virtual bool SortByAttribute(std::uint16_t code) = 0;
  virtual void FreeSortList() = 0;
  virtual std::int32_t NextSorted(std::uint32_t* position) const = 0;
  virtual void SetQueryWindow(const CellBox& window) = 0;
  virtual void SetQueryScale(std::int32_t scale) = 0;
  virtual bool GetOverviewSwitch() const = 0;
  virtual void SetOverviewSwitch(bool on) = 0;
  virtual std::int32_t NextSelected() = 0;
  virtual void LoadGroups(std::uint32_t first, std::uint32_t count) = 0;
  virtual std::uint64_t ReportGroupsToLoad(KwGroupLoader* loader) = 0;
  virtual std::uint32_t GetWalkCounter() const = 0;
};

class CDataCell final : public KwDataCell, public FaultRecord {
 public:
  // The conversion's settings, before Load; false (error 7) when the map's
  // type is undefined.
  bool SetConversionSettings(const char* cellName, const QnmMap& map, bool firstFlag, bool secondFlag, bool osm,
                             const char* bitsRemove);
  std::int32_t LastError() const { return m_error; }
  // The map type the settings chose (1 detailed, 2 country, 3 region, 4 general).
  std::int32_t MapType() const { return m_mapType; }
  // The loaded tables, for the conversion into a coded cell.
  const cell::PlainCellStore& store() const { return m_store; }

  bool Load(const CellLoadRequest& request) override;
  // Loads from the bytes of a member already read.
  bool LoadBytes(std::span<const std::uint8_t> bytes, const CellLoadRequest& request);
  bool LoadImage(const std::uint8_t*, std::uint32_t) override { return false; }
  bool ReadParams(const CellLoadRequest& request, CellParams* out) override;
  const CellParams* GetParams() const override { return &m_store.params(); }
  bool GetHeader(const std::uint8_t** out) const override;
  std::uint64_t GetMemSize() const override { return m_memorySize; }
  void Clear() override;
  bool IsIncomplete() const override { return false; }
  const void* GetMapRecord() const override { return nullptr; }
  bool GetExtraCounts(std::uint32_t* objects, std::uint32_t* lines) const override;
  int GetObjectInfo(std::uint32_t object, std::uint32_t* partCount, CellPoint* centre, const CellBox** box,
                    bool* heights, bool* isExtra) override;
  bool ObjectExists(std::uint32_t object) const override;
  void MarkObject(std::uint32_t) override {}
  bool IsMarked(std::uint32_t) const override { return false; }
  bool HasHeights(std::uint32_t object) const override;
  bool GetPartBox(std::uint32_t object, std::uint32_t part, CellBox* box, std::int32_t* value) override;
  bool NextPart(std::uint32_t object, std::uint32_t* counter, std::uint32_t* line, std::uint32_t* reported,
                std::uint32_t* partType, CellBox* box, std::uint32_t* count, const CellPoint** points,
                std::uint32_t* flags) override;
  bool GetLineGeometry(std::uint32_t line, CellBox* box, std::uint32_t* count, const CellPoint** points,
                       std::uint32_t* flags) override;
  bool GetAttributes(std::uint32_t object, std::uint16_t* classCode, std::uint32_t* count,
                     std::vector<AttributeItem>* items, std::uint32_t* offset) override;
  const std::int16_t* GetLineHeights(std::uint32_t line) const override { return m_store.edgeHeights(line); }
  std::uint32_t GetTriangleCount(std::uint32_t) const override { return 0; }
  bool GetTriangles(std::uint32_t, const std::uint16_t** out) const override;
  bool GetInlineGeometry(std::uint32_t, InlineGeometry*) override { return false; }
  std::int32_t GetPartCount(std::uint32_t) const override { return -1; }
  bool GetPart(std::uint32_t, std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*, CellBox*, std::uint32_t*,
               const CellPoint**, std::uint32_t*) override {
    return false;
  }
  bool AssignScaleClasses() override;
  bool GetLineScaleClass(std::uint32_t line, std::uint32_t* value) const override;
  bool SortByAttribute(std::uint16_t code) override;
  void FreeSortList() override { m_sorted.clear(); }
  std::int32_t NextSorted(std::uint32_t* position) const override;
  void SetQueryWindow(const CellBox& window) override;
  void SetQueryScale(std::int32_t scale) override { m_queryScale = scale; }
  bool GetOverviewSwitch() const override { return false; }
  void SetOverviewSwitch(bool) override {}
  std::int32_t NextSelected() override;
  void LoadGroups(std::uint32_t, std::uint32_t) override {}
  std::uint64_t ReportGroupsToLoad(KwGroupLoader*) override { return 0; }
  std::uint32_t GetWalkCounter() const override { return 0; }

  cell::PointForm pointForm() const { return m_store.form(); }

 private:
  struct Run {
    std::uint32_t edge = 0;
    std::uint32_t flags = 0;
  };
  // The runs of an object's parts in order, with their part flags.
  bool objectRuns(std::uint32_t object, std::vector<Run>& runs) const;
  bool chooseShift(CellParams& params, bool* allowShort);
  bool passesScale(std::uint32_t object);

  cell::PlainCellStore m_store;
  std::int32_t m_error = 0;
  std::uint64_t m_memorySize = 0;
  // Conversion settings.
  bool m_haveSettings = false;
  bool m_firstFlag = false, m_secondFlag = false, m_osm = false;
  std::int32_t m_mapType = 0;
  std::int32_t m_largestScale = -1;
  std::int32_t m_bitsRemove = -1;
  const CellLoadRequest* m_request = nullptr;
  CellBox m_box;
  std::vector<CellPoint> m_pointWork;
  std::vector<char16_t> m_textWork;
  std::vector<Run> m_runs;
  struct SortEntry {
    std::int32_t object = -1;
    const char16_t* text = nullptr;
  };
  std::vector<SortEntry> m_sorted;
  std::uint32_t m_queryNext = 1;
  std::int32_t m_queryScale = -1;
};

}  // namespace kwlib::maptool
