#pragma once
// The workbench's map cells: KwDataCell, the interface readers use, and
// CDataCell, the plain cell (a run-time chart file member) kept in the
// compact tables of "kwlib/cell/plain_cell_store.h". An object is one
// reference record: a feature with one element (node, edge, line or area).

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "kwlib/cell/cell_params.h"
#include "kwlib/cell/plain_cell_store.h"
#include "kwlib/stream/fault.h"
#include "kwlib/workbench/data_reader.h"

namespace kwlib::workbench {

using cell::CellBox;
using cell::CellPoint;

// A reference count, 0 when made.
class KwRefs {
 public:
  virtual ~KwRefs() = default;
  std::int32_t m_refs = 0;
};

using cell::AttributeItem;
using cell::AttributeKind;
using cell::kAttributeCounted;
using cell::kAttributeInteger;
using cell::kAttributeNone;
using cell::kAttributeNumber;
using cell::kAttributeText;
using cell::kAttributeWord;

// Run flags of NextRun and GetEdge.
inline constexpr std::uint32_t kRunFirst = 0x1;
inline constexpr std::uint32_t kRunLaterPart = 0x2;
inline constexpr std::uint32_t kRunReversed = 0x8;
inline constexpr std::uint32_t kRunHeights = 0x80000000u;

// Shown every object whose attributes a walk read, in object order, with
// its attributes as GetAttributes gives them (valid during the call).
using AttributeVisit = std::function<void(std::uint32_t object, const std::vector<AttributeItem>& items)>;

class KwDataCell : public KwRefs {
 public:
  virtual int Open(bool packed, const char* name, std::uint32_t offset, std::uint32_t size, KwDataReader* reader) = 0;
  virtual int ReadParameters(bool packed, const char* name, std::uint32_t offset, std::uint32_t size,
                             KwDataReader* reader, std::uint8_t* block) = 0;
  virtual const cell::CellParams& GetParameters() const = 0;
  virtual int GetExtraParameters(const void** out) const = 0;
  virtual std::uint64_t GetMemorySize() const = 0;
  virtual void Clear() = 0;
  virtual int GetObjectInfo(std::uint32_t object, std::uint32_t* partCount, CellPoint* centre, const CellBox** box,
                            std::uint32_t* flag) = 0;
  virtual bool IsObject(std::uint32_t object) const = 0;
  virtual int SelectPart(std::uint32_t object, std::uint32_t part, CellBox* box) = 0;
  virtual int NextRun(std::uint32_t object, std::uint32_t part, std::uint32_t* counter, std::uint32_t* edge,
                      std::uint32_t* flags, CellBox* box, std::uint32_t* count, const CellPoint** points) = 0;
  virtual int GetEdge(std::uint32_t edge, CellBox* box, std::uint32_t* count, const CellPoint** points,
                      std::uint32_t* flags) = 0;
  virtual int GetAttributes(std::uint32_t object, std::uint16_t* classCode, std::uint32_t* count,
                            std::vector<AttributeItem>* items) = 0;
  virtual const std::int16_t* GetEdgeHeights(std::uint32_t edge) const = 0;
  virtual std::uint32_t GetValueListCount(std::uint32_t object) const = 0;
  virtual int GetValueList(std::uint32_t object, const void** values) const = 0;
  virtual void AssignEdgeLevels() = 0;
  virtual int GetEdgeLevelScale(std::uint32_t edge, std::uint32_t* value) const = 0;
  // Sorts the objects by the attribute for NextSorted; the walk over their
  // attributes that this takes is shown to visit (when given), so a caller
  // that needs other attributes of every object reads them only once.
  virtual int SortByAttribute(std::uint16_t code, const AttributeVisit& visit) = 0;
  virtual void FreeSort() = 0;
  virtual std::int32_t NextSorted(std::uint32_t* position) const = 0;
  virtual void BeginScan(const std::int32_t (&range)[4]) = 0;
  virtual void SetScaleThreshold(std::uint32_t value) = 0;
  virtual std::int32_t NextScanObject() = 0;
};

class CDataCell final : public KwDataCell, public FaultRecord {
 public:
  int Open(bool packed, const char* name, std::uint32_t offset, std::uint32_t size, KwDataReader* reader) override;
  // Opens from the bytes of a member already read.
  int OpenBytes(std::span<const std::uint8_t> bytes);
  int ReadParameters(bool packed, const char* name, std::uint32_t offset, std::uint32_t size, KwDataReader* reader,
                     std::uint8_t* block) override;
  const cell::CellParams& GetParameters() const override { return m_store.params(); }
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
  // GetEdge into the caller's buffer: it changes nothing of the cell's, so
  // several threads may read edges of one cell at once (while none changes it).
  int ReadEdge(std::uint32_t edge, CellBox* box, std::vector<CellPoint>& points, std::uint32_t* flags) const;
  int GetAttributes(std::uint32_t object, std::uint16_t* classCode, std::uint32_t* count,
                    std::vector<AttributeItem>* items) override;
  const std::int16_t* GetEdgeHeights(std::uint32_t edge) const override { return m_store.edgeHeights(edge); }
  std::uint32_t GetValueListCount(std::uint32_t) const override { return 0; }
  int GetValueList(std::uint32_t, const void** values) const override;
  // The display level of every edge: the levels of the objects' boxes
  // that use it, together.
  void AssignEdgeLevels() override;
  // The levels are worked out at the first question, not when the cell
  // opens: they take a pass over every object's box (each edge's points
  // decoded again in a large cell), and most readers never ask.
  int GetEdgeLevelScale(std::uint32_t edge, std::uint32_t* value) const override;
  int SortByAttribute(std::uint16_t code, const AttributeVisit& visit) override;
  void FreeSort() override { m_sorted.clear(); }
  std::int32_t NextSorted(std::uint32_t* position) const override;
  void BeginScan(const std::int32_t (&range)[4]) override;
  void SetScaleThreshold(std::uint32_t value) override { m_threshold = value; }
  std::int32_t NextScanObject() override;

  cell::PointForm pointForm() const { return m_store.form(); }
  const cell::PlainCellStore& store() const { return m_store; }

 private:
  // The edge of run `counter` of a part and whether it is used reversed.
  bool runEdge(const cell::ObjectRecord& object, std::uint32_t part, std::uint32_t counter, std::uint32_t* edge,
               bool* reversed) const;
  bool elementBox(std::uint32_t word, bool areaElement, CellBox* box) const;
  bool passesScale(std::uint32_t object);
  struct SortEntry;
  static void sortByText(std::vector<SortEntry>& entries);

  cell::PlainCellStore m_store;
  std::uint64_t m_memorySize = 0;
  CellBox m_box;
  std::vector<CellPoint> m_pointWork;
  std::vector<char16_t> m_textWork;
  struct SortEntry {
    std::int32_t object = -1;
    std::int32_t kind = 0;
    std::u16string_view text;  // measured once for the comparisons; no data when not a text
  };
  std::vector<SortEntry> m_sorted;
  std::uint32_t m_scanNext = 1;
  std::int32_t m_scanRange[4] = {};
  std::uint32_t m_threshold = 0xFFFFFFFFu;
  // Per edge, its level (AssignEdgeLevels); empty until the first question.
  std::vector<std::uint8_t> m_edgeLevels;
};

}  // namespace kwlib::workbench
