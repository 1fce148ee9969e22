#pragma once
// The map tool's coded cell CDataCellBcm: the tables of a coded cell
// ("kwlib/cell/bcm_layout.h"), written as an image in the whole form (version
// 3, or 4 with byte planes) or the grouped form, and read back from an image
// or a container member: whole images as views over the member's bytes,
// grouped images unpacked group by group (groups not yet present are loaded
// on demand), indexed images as views whose groups only index them. The
// reading operations decode objects, parts, lines, inline shapes, triangle
// lists and attributes, and walk the objects of a window and scale.

#include <cstdint>
#include <optional>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/cell/bcm_layout.h"
#include "kwlib/cell/bcm_records.h"
#include "kwlib/maptool/cell/data_cell.h"

namespace kwlib::maptool {

// The tables of a coded cell, each a cArray of fixed-size items (owned, or a
// view over the cell's member bytes after parsing a whole or indexed image).
// The point table's entries are 4 bytes with short coordinates, else 6; the
// triangle lists of inline areas are 2-byte units in its storage.
struct BcmTables {
  cArray objects;     // 9
  cArray parts;       // 3
  cArray lines;       // 6
  cArray points;      // 4 or 6
  cArray geometry;    // 1
  cArray attributes;  // 1
  cArray lineExtras;  // 2
  cArray alphabet;    // 2
  cArray textBuffer;  // 2
  cArray textPool;    // 1
  cArray grid;        // 164 or 1028
  cArray overview;    // 3
  cArray groups;      // 80
  cArray companion;   // 3: object list of the 1028-byte grid (version 3)
  cArray grid257;     // 1028: rows over the companion list (version 3)
};

// One group record, unpacked (the layout is in "kwlib/cell/bcm_layout.h").
struct BcmGroup {
  std::uint32_t blockOffset = 0;
  std::uint32_t blockLength = 0;    // with the not-loaded and reserved bits
  std::uint32_t ranges[9][2] = {};  // first index, count in the block order
};
// Range numbers in the block order.
enum BcmRange : std::uint32_t {
  kRangeLines,
  kRangePoints,
  kRangeGeometry,
  kRangeLineExtras,
  kRangeObjects,
  kRangeParts,
  kRangeAttributes,
  kRangePoints2,
  kRangeGeometry2,
  kRangeCount
};
bool readGroup(const cArray& groups, std::uint32_t index, BcmGroup* out);
bool writeGroup(cArray& groups, std::uint32_t index, const BcmGroup& group);
// A group whose line and object ranges both start at -1 holds nothing.
bool isEmptyGroup(const BcmGroup& group);

class CDataCellBcm final : public KwDataCell, public FaultRecord {
 public:
  CDataCellBcm();
  ~CDataCellBcm() override;
  CDataCellBcm(const CDataCellBcm&) = delete;
  CDataCellBcm& operator=(const CDataCellBcm&) = delete;

  // --- The tables the builders fill and the writer stores -------------------
  BcmTables& tables() { return m_tables; }
  const BcmTables& tables() const { return m_tables; }
  CellParams& params() { return m_params; }
  // Columns, rows, x0, y0, x1, y1 of the group grid.
  std::int32_t* groupGrid() { return m_groupGrid; }
  const std::int32_t* groupGrid() const { return m_groupGrid; }
  // Sets the point table's entry size from the short-coordinate flag.
  void SetPointEntrySize();
  // After a builder filled the tables: the memory size, no cached object.
  void FinishBuild();

  // Writes the image (the out array is emptied first): the grouped form when
  // cell flag 4 is set, else the whole form. False when the cell holds no
  // tables or a step fails (the image must then not be stored). A null key
  // leaves the scrambled ranges as they are.
  bool WriteCell(bool bytePlanes, cArray* out, std::uint16_t mapVersion, std::uint16_t mapSubVersion,
                 const std::uint8_t* key);
  // Parses an image (copied into the cell): grouped forms only when allowed,
  // whole images unless refused. A null key: scrambled indexed images are
  // refused, the grid is taken as stored.
  bool ParseImage(const std::uint8_t* image, std::uint32_t length, const std::uint8_t* key, bool mayLoadGrouped,
                  bool refuseWhole);
  // The key of a member name: the name before its last '.'.
  static void MemberKey(const char* name, std::uint8_t (&key)[cell::bcm::kKeySize]);
  std::uint16_t Version() const { return m_version; }
  // Bytes reserved by the tables: objects, parts, lines, points, geometry,
  // attributes, line extras, and the three text tables together.
  std::uint64_t GetTableSizes(std::uint64_t (&sizes)[8]) const;

  // --- KwDataCell -----------------------------------------------------------
  bool Load(const CellLoadRequest& request) override;
  bool LoadImage(const std::uint8_t* image, std::uint32_t length) override;
  bool ReadParams(const CellLoadRequest& request, CellParams* out) override;
  const CellParams* GetParams() const override { return &m_params; }
  bool GetHeader(const std::uint8_t** out) const override;
  std::uint64_t GetMemSize() const override { return m_memorySize; }
  void Clear() override;
  bool IsIncomplete() const override;
  const void* GetMapRecord() const override;
  bool GetExtraCounts(std::uint32_t* objects, std::uint32_t* lines) const override;
  int GetObjectInfo(std::uint32_t object, std::uint32_t* partCount, CellPoint* centre, const CellBox** box,
                    bool* heights, bool* isExtra) override;
  bool ObjectExists(std::uint32_t object) const override;
  void MarkObject(std::uint32_t object) override;
  bool IsMarked(std::uint32_t object) const override;
  bool HasHeights(std::uint32_t object) const override;
  bool GetPartBox(std::uint32_t object, std::uint32_t part, CellBox* box, std::int32_t* value) override;
  bool NextPart(std::uint32_t object, std::uint32_t* counter, std::uint32_t* line, std::uint32_t* reported,
                std::uint32_t* partType, CellBox* box, std::uint32_t* count, const CellPoint** points,
                std::uint32_t* flags) override;
  bool GetLineGeometry(std::uint32_t line, CellBox* box, std::uint32_t* count, const CellPoint** points,
                       std::uint32_t* flags) override;
  bool GetAttributes(std::uint32_t object, std::uint16_t* classCode, std::uint32_t* count,
                     std::vector<AttributeItem>* items, std::uint32_t* offset) override;
  const std::int16_t* GetLineHeights(std::uint32_t line) const override;
  std::uint32_t GetTriangleCount(std::uint32_t object) const override;
  bool GetTriangles(std::uint32_t object, const std::uint16_t** out) const override;
  bool GetInlineGeometry(std::uint32_t object, InlineGeometry* out) override;
  std::int32_t GetPartCount(std::uint32_t object) const override;
  bool GetPart(std::uint32_t object, std::uint32_t part, std::uint32_t* line, std::uint32_t* reported,
               std::uint32_t* partType, CellBox* box, std::uint32_t* count, const CellPoint** points,
               std::uint32_t* flags) override;
  bool AssignScaleClasses() override { return false; }
  bool GetLineScaleClass(std::uint32_t, std::uint32_t*) const override { return false; }
  bool SortByAttribute(std::uint16_t) override { return false; }
  void FreeSortList() override {}
  std::int32_t NextSorted(std::uint32_t*) const override { return -1; }
  void SetQueryWindow(const CellBox& window) override;
  void SetQueryScale(std::int32_t scale) override { m_queryScale = scale; }
  bool GetOverviewSwitch() const override { return m_overviewSwitch; }
  void SetOverviewSwitch(bool on) override { m_overviewSwitch = on; }
  std::int32_t NextSelected() override;
  void LoadGroups(std::uint32_t first, std::uint32_t count) override;
  std::uint64_t ReportGroupsToLoad(KwGroupLoader* loader) override;
  std::uint32_t GetWalkCounter() const override { return m_walkCounter; }

  // One group from the container file; true when every range arrived.
  bool LoadGroup(std::uint32_t group);

 private:
  struct ObjectView;
  enum class WalkKind { kNone, kBands, kList, kExtra, kGroups };

  bool refuse(FaultKind kind, std::uint64_t offset) {
    RecordFault(kind, offset, "");
    return false;
  }
  void freeTables();
  bool parseMember(const std::uint8_t* key, bool mayLoadGrouped, bool refuseWhole);
  bool parseWhole(const std::uint8_t* key);
  bool parseGrouped(const std::uint8_t* key);
  bool parseIndexed();
  bool unpackGroupBlock(std::uint8_t* block, std::uint32_t length, const BcmGroup& group);
  bool copyGroupRanges(const std::vector<std::uint8_t>& bytes, const BcmGroup& group);
  bool readIndexedGroup(const BcmGroup& group);
  void finishParse();
  void sumMemorySize();
  void markRecordComplete();
  bool writeWhole(bool bytePlanes, cArray* out, std::uint8_t* header, const std::uint8_t* key);
  bool writeGrouped(cArray* out, std::uint8_t* header, const std::uint8_t* key);

  cell::bcm::CellGeometry geometry() const;
  cell::bcm::TextTables texts() const;
  bool object(std::uint32_t index, cell::bcm::ObjectRecord* out) const;
  std::uint32_t boxRecords(const cell::bcm::ObjectRecord& record) const;
  bool partReference(const cell::bcm::ObjectRecord& record, std::uint32_t k, cell::bcm::PartReference* out) const;
  bool objectBox(std::uint32_t index, const cell::bcm::ObjectRecord& record);
  bool inlinePoint(const cell::bcm::ObjectRecord& record, CellPoint* out) const;
  bool decodeInline(std::uint32_t index, const cell::bcm::ObjectRecord& record);

  enum class QueryTest { kPass, kFail, kRightOfWindow };
  bool gridRows257() const;
  std::uint32_t queryObjectCount() const;
  void prepareWalk();
  void prepareBands(bool jump);
  bool nextBandRun();
  QueryTest testObject(std::uint32_t object, bool windowTest);
  std::int32_t nextBandObject();
  std::int32_t nextListObject();
  std::int32_t nextRangeObject();
  std::int32_t nextGroupObject();

  BcmTables m_tables;
  CellParams m_params;
  std::int32_t m_groupGrid[6] = {};
  std::uint8_t m_header[cell::bcm::kHeaderSize] = {};
  bool m_hasHeader = false;
  std::uint16_t m_version = 0;
  cArray m_member;  // the image the views point into
  std::uint8_t m_key[cell::bcm::kKeySize] = {};
  bool m_hasKey = false;
  std::uint64_t m_memorySize = 0;
  std::uint32_t m_extraObjects = 0;
  std::uint32_t m_extraLines = 0;

  // Where the cell came from, for group loads and its map record.
  KwDataReader* m_reader = nullptr;
  std::uint32_t m_memberOffset = 0;
  bool m_memberPacked = false;
  std::int32_t m_loaderValues[3] = {};
  cArray* m_recordTable = nullptr;
  std::uint32_t m_recordIndex = 0;

  // Work arrays and caches.
  std::vector<CellPoint> m_pointWork;
  std::vector<std::uint32_t> m_partCounts;
  mutable std::vector<std::int16_t> m_heightWork;
  mutable std::vector<std::uint16_t> m_triangles;
  std::vector<char16_t> m_textWork;
  CellBox m_box;
  std::int64_t m_boxObject = -1;
  std::int64_t m_inlineObject = -1;
  InlineGeometry m_inline;
  std::vector<CellPoint> m_inlinePoints;
  std::vector<std::int16_t> m_inlineHeights;

  // The query: the window and scale, and the walk NextSelected follows.
  CellBox m_window;
  std::int32_t m_queryScale = -1;
  bool m_overviewSwitch = false;
  bool m_walkPrepared = true;
  WalkKind m_walk = WalkKind::kNone;
  std::uint32_t m_position = 0, m_end = 0;  // the current run
  // Band walks: the rows, the query's first and last band, the next band to
  // look at, and the band and first object of the current run.
  std::uint32_t m_bandCount = 0;
  bool m_jump = false;
  std::uint32_t m_firstBand = 0, m_lastBand = 0, m_nextBand = 0;
  std::uint32_t m_runBand = 0, m_runStart = 0;
  // Group walks: the columns and rows of the window, the next group.
  std::uint32_t m_columns[2] = {}, m_rows[2] = {};
  std::uint32_t m_groupRow = 0, m_groupColumn = 0;
  std::uint32_t m_walkCounter = 0;
};

}  // namespace kwlib::maptool
