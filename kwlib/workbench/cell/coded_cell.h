#pragma once
// The workbench's coded cell CDataCellBcm: the read-only cell of maps whose
// cells the map tool converted ("#verFormat:" 1). It keeps the member's
// bytes (an image of version 3, "kwlib/cell/bcm_layout.h") and lays its
// tables over them; objects, edges, points, attributes and texts are decoded
// when asked for. A spatial scan walks the row grid (164-byte rows over the
// objects, or 1028-byte rows over a list of object numbers) with a scale
// filter. Every coded cell carries a triangulation work area.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/cell/bcm_layout.h"
#include "kwlib/cell/bcm_records.h"
#include "kwlib/workbench/cell/data_cell.h"
#include "kwlib/workbench/cell/triangulation_area.h"

namespace kwlib::workbench {

// Raised by a coded cell whose edge has more points than the cell declares
// as its largest, or whose point work cannot grow for them. It passes
// through the cursor and iterator operations to the job that walks the
// cell; the cell stays open and usable.
class CodedCellError : public std::runtime_error {
 public:
  CodedCellError() : std::runtime_error("coded cell: edge longer than the cell's largest point count") {}
  int code() const { return 0; }
};

inline constexpr std::uint32_t kCodedExtraBlockSize = 268;
inline constexpr std::uint32_t kCodedEdgeHeights = 0x80;

class CDataCellBcm final : public KwDataCell, public FaultRecord {
 public:
  CDataCellBcm();
  ~CDataCellBcm() override;
  CDataCellBcm(const CDataCellBcm&) = delete;
  CDataCellBcm& operator=(const CDataCellBcm&) = delete;

  int Open(bool packed, const char* name, std::uint32_t offset, std::uint32_t size, KwDataReader* reader) override;
  // Opens the bytes of a member already read, named for its key.
  int OpenBytes(std::span<const std::uint8_t> bytes, const char* name);
  int ReadParameters(bool packed, const char* name, std::uint32_t offset, std::uint32_t size, KwDataReader* reader,
                     std::uint8_t* block) override;
  const cell::CellParams& GetParameters() const override { return m_params; }
  int GetExtraParameters(const void** out) const override;
  std::uint64_t GetMemorySize() const override { return m_memorySize; }
  void Clear() override;
  int GetObjectInfo(std::uint32_t object, std::uint32_t* partCount, CellPoint* centre, const CellBox** box,
                    std::uint32_t* flag) override;
  bool IsObject(std::uint32_t object) const override;
  int SelectPart(std::uint32_t object, std::uint32_t part, CellBox* box) override;
  int NextRun(std::uint32_t object, std::uint32_t part, std::uint32_t* counter, std::uint32_t* edge,
              std::uint32_t* flags, CellBox* box, std::uint32_t* count, const CellPoint** points) override;
  int GetEdge(std::uint32_t edge, CellBox* box, std::uint32_t* count, const CellPoint** points,
              std::uint32_t* flags) override;
  int GetAttributes(std::uint32_t object, std::uint16_t* classCode, std::uint32_t* count,
                    std::vector<AttributeItem>* items) override;
  const std::int16_t* GetEdgeHeights(std::uint32_t edge) const override;
  std::uint32_t GetValueListCount(std::uint32_t object) const override;
  int GetValueList(std::uint32_t object, const void** values) const override;
  void AssignEdgeLevels() override {}
  int GetEdgeLevelScale(std::uint32_t, std::uint32_t*) const override { return 0; }
  int SortByAttribute(std::uint16_t, const AttributeVisit&) override { return 0; }
  void FreeSort() override {}
  std::int32_t NextSorted(std::uint32_t*) const override { return -1; }
  void BeginScan(const std::int32_t (&range)[4]) override;
  void SetScaleThreshold(std::uint32_t value) override;
  std::int32_t NextScanObject() override;

  TriangulationArea& triangulation() { return *m_triangulation; }

 private:
  enum class ScanKind { kNone, kGrid, kAll };

  bool layTables(const char* name);
  cell::bcm::CellGeometry geometry() const;
  bool object(std::uint32_t index, cell::bcm::ObjectRecord* out) const;
  std::uint32_t boxItems(const cell::bcm::ObjectRecord& record) const;
  bool component(const cell::bcm::ObjectRecord& record, std::uint32_t k, cell::bcm::PartReference* out) const;
  bool objectBox(std::uint32_t index, const cell::bcm::ObjectRecord& record);
  // The value list of an area: where its numbers begin and their count.
  bool valueList(std::uint32_t index, std::size_t* at, std::uint32_t* count) const;

  std::uint32_t scanObjectCount() const;
  std::uint32_t runObject(std::uint32_t position) const;
  bool nextRun();
  bool inScanBox(std::uint32_t index, bool* rightOfBox);
  bool passesThreshold(std::uint32_t index) const;

  cArray m_member;  // the member's bytes; the tables point into them
  cell::CellParams m_params;
  std::uint8_t m_extra[kCodedExtraBlockSize] = {};
  bool m_open = false;
  std::uint64_t m_memorySize = 0;
  cell::bcm::TableBytes m_objects, m_components, m_edges, m_coordinates, m_edgeData, m_attributes, m_heights,
      m_characters, m_textBytes, m_overview, m_gridObjects, m_grid;
  bool m_wideGrid = false;  // 1028-byte rows over the grid object list
  std::uint32_t m_textRoom = 0;

  std::vector<CellPoint> m_pointWork;
  std::vector<char16_t> m_textWork;
  mutable std::vector<std::int16_t> m_heightWork;
  mutable std::vector<std::uint16_t> m_values;
  CellBox m_box;
  std::int64_t m_boxObject = -1;

  // The scan: box, threshold, the overview position, the rows and the run.
  std::int32_t m_scanBox[4] = {};
  std::uint32_t m_threshold = 0xFFFFFFFFu;
  std::uint32_t m_overviewPosition = 0;
  ScanKind m_scan = ScanKind::kNone;
  std::uint32_t m_firstRow = 0, m_lastRow = 0, m_nextRow = 0;
  std::uint32_t m_runRow = 0, m_runStart = 0, m_position = 0, m_end = 0;

  std::unique_ptr<TriangulationArea> m_triangulation;
};

}  // namespace kwlib::workbench
