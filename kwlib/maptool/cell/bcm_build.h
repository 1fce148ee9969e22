#pragma once
// Conversion of a packaged map's plain cell into a coded cell: ConvertFromQnm
// loads the plain cell with the conversion settings, BuildFromPlain (the main
// pass) fills the coded tables through the shared building steps below, and
// BuildOverviewList chooses the objects shown at overview scales.
//
// Coordinates written into the cell are reduced: r = (c >> shift) - origin,
// a negative result written as 0. The tables are filled as byte vectors in
// the building context and handed to the cell's tables when the pass ends.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kwlib/maptool/cell/bcm_build_steps.h"
#include "kwlib/maptool/cell/bcm_cell.h"
#include "kwlib/maptool/cell/data_cell.h"
#include "kwlib/maptool/map/container_writer.h"
#include "kwlib/maptool/view/map_view.h"

class KwHeightAnalyzer;
class KwElevationTools;

namespace kwlib::maptool {

class QnmMap;

// The conversion options kept with the coded cell (defaults as the command
// line leaves them).
struct BcmConversionOptions {
  std::int32_t overviewRoadSet = 1;
  std::int32_t overviewGenType = 0;
  std::int32_t levelOfDetail = 1;
  float coeff3dNorm = 1.0f;
  std::int32_t extra = 0;
  std::uint32_t boxThreshold = 2;
  std::uint32_t secondThreshold = 4;
  std::int32_t mapType = 0;
  std::int32_t fixedMillion = 1000000;
};

// One entry of the shared point list: a reduced line end or point, and its
// index in the point table (-1 until stored).
struct BcmSharedPoint {
  std::int32_t x = 0, y = 0;
  std::int32_t work[2] = {};
  std::int32_t index = -1;
};

// What the main pass and the builders work on.
struct BcmBuildContext {
  CDataCellBcm* cell = nullptr;
  CDataCell* plain = nullptr;
  BcmConversionOptions options;
  bool filter = false;  // the first conversion flag: keep the scale and road codes only
  bool slash = false;   // texts end before their first '/'
  std::vector<BcmSharedPoint> sharedPoints;
  std::vector<std::uint32_t> objectAttributes;  // per source object: its attribute record's offset
  std::vector<std::uint32_t> reorder;           // old object index -> new, after the grid sort
  std::vector<std::uint32_t> nameTable;         // per source object: byte count, offset
  std::vector<std::uint8_t> nameBytes;
  bcm::ScaleRange scales;  // of the objects coded so far

  // The tables under construction (points as entries of 4 or 6 bytes).
  std::vector<std::uint8_t> objects, parts, lines, points, geometry, attributes, lineExtras, textPool;
  std::vector<char16_t> alphabet, textBuffer;
  bool shortCoordinates = false;

  // The conversion's view (set from the plain cell's parameters when the
  // tables are begun) and the optional relief model and elevation surface,
  // in geographic coordinates; the builders do not own them.
  MapView view;
  KwHeightAnalyzer* relief = nullptr;
  KwElevationTools* surface = nullptr;

  std::uint32_t pointCount() const {
    return static_cast<std::uint32_t>(points.size() / (shortCoordinates ? 4 : 6));
  }
  // Reduced coordinates of a point the plain cell reports.
  CellPoint reduce(CellPoint p) const;
  // Cell (device) coordinates of a point the plain cell reports, and the
  // reduced coordinates of a point in cell coordinates.
  CellPoint toCell(CellPoint p) const;
  CellPoint reduceCell(CellPoint p) const;
};

// --- Steps of the main pass ---------------------------------------------------
// The point-table index of a reduced point of the shared list, the point
// stored when new (its index kept in the list unless forPointObject: two
// point objects at one place get two entries). -1: not in the list, or an
// index out of range.
std::int32_t BcmBuild_PointIndex(BcmBuildContext& build, CellPoint reduced, bool forPointObject = false);
// Appends the source object's reduced box to the part table (three 16-bit
// or four 24-bit records) when it has line runs; sets the record's flags and
// reference. False for a box value of 2^24 or more.
bool BcmBuild_StoreObjectBox(BcmBuildContext& build, std::uint32_t source, cell::bcm::ObjectRecord& record);
bool BcmBuild_LineParts(BcmBuildContext& build, std::uint32_t source, cell::bcm::ObjectRecord& record);
// As the line parts, then the empty triangle list as one more record.
bool BcmBuild_AreaParts(BcmBuildContext& build, std::uint32_t source, cell::bcm::ObjectRecord& record);
// The object's attribute record in the pool form; its offset goes into the
// record and the per-object table.
bool BcmBuild_CodeAttributesPool(BcmBuildContext& build, std::uint32_t source, bool filter, bool slash,
                                 cell::bcm::ObjectRecord& record);
// The 40-band grid over the objects (reordered), then the overview list.
bool BcmBuild_Grid40(BcmBuildContext& build, std::int32_t overviewScaleRecord);
// The companion list sorted by 256-band ranges and its rows; no overview list.
bool BcmBuild_CompanionIndex(BcmBuildContext& build, std::int32_t overviewScaleRecord);

// Begins the tables: the cell cleared, the plain cell's parameters and group
// grid, short coordinates, the per-object table, the largest decoded text
// and the view.
bool BcmBuild_BeginTables(BcmBuildContext& build);
// The text alphabet and the text pool (or the text buffer).
void BcmBuild_TextTables(BcmBuildContext& build);
// Finishes the parameters (counts, scale range) and hands the tables to the cell.
void BcmBuild_CommitTables(BcmBuildContext& build);

// --- Steps of the alternative builders ----------------------------------------
// A height in metres as stored: tenths, truncated toward zero and held to
// the 16-bit range.
std::int16_t BcmBuild_HeightTenths(double height);
// The inline form: texts cut before '(' and coded as alphabet index + 1 (type
// 15). Returns the record's offset, or -1 when the object fails.
std::int64_t BcmBuild_CodeAttributesInline(BcmBuildContext& build, bool writeText, bool filter, std::uint32_t source,
                                           const QnmMap* map, bool useNameTable);
bool BcmBuild_Grid256(BcmBuildContext& build);
bcm::BandRange BcmBuild_BandRange(const CDataCellBcm& cell, std::uint32_t object, std::uint32_t bands);
bcm::BandRange BcmBuild_BandRange256(const CDataCellBcm& cell, std::uint32_t object);
std::uint32_t BcmBuild_ObjectPointCount(BcmBuildContext& build, std::uint32_t source);

// --- The passes -----------------------------------------------------------------
struct BcmBuildRequest {
  bool alternative = false;        // the inline and part-based builders take over
  bool firstFlag = false;          // filtered attributes, 40-band grid and companion index
  bool secondFlag = false;         // 40-band grid for cells of more than 1 000 000 objects;
                                   // for the inline builder: areas only
  bool slash = false;
  bool areaFilter = false;
  std::int32_t overviewScaleRecord = 0;  // the map's scale value for the overview list
  bool osm = false;
  bool firstLoadValue = true;       // the counts go to catalogue values 30 to 32 (else 123, 124)
  QnmMap* map = nullptr;            // receives the counts of part-based cells
};
// The main pass; with the alternative flag the inline builder, or with the
// first conversion flag too the part-based builder of route cells.
bool BuildFromPlain(BcmBuildContext& build, const BcmBuildRequest& request);
// Inline objects: points, lines and areas coded in the geometry stream; with
// the level-of-detail switch areas are triangulated (cut by the relief
// model's outline first, where they overlap it), given heights from the
// relief model and the elevation surface, and smooth per-corner normals. The
// point table holds the triangles' corner numbers.
bool BcmBuild_Inline(BcmBuildContext& build, const BcmBuildRequest& request);
// Route cells: points and lines only (thinned unless the area filter is on),
// attributes in the inline form with the name table, the 256-band grid. A
// map type of 0, an area or a grouped cell fails the build.
bool BcmBuild_PartBased(BcmBuildContext& build, const BcmBuildRequest& request);
// The grouped variant of route cells: lines and objects kept in contiguous
// groups of the group grid, each group's first indexes in its group record
// (one more record for what the road network would add: none).
bool BcmBuild_Grouped(BcmBuildContext& build, const BcmBuildRequest& request);
// The group of a box's centre in the cell's group grid (clamped).
void BcmBuild_GroupCell(const std::int32_t (&groupGrid)[6], const CellBox& box, std::uint32_t* column,
                        std::uint32_t* row);
// 1 for an object kept in the simplified road network's overview.
int BcmBuild_IsOverviewRoad(BcmBuildContext& build, std::uint32_t source, bool osm);
// The simplified road network of the overview list's roads, appended as
// extra lines and objects (nothing without an overview scale). False, and
// the cell flags as they were, when the network cannot be built.
bool BcmBuild_RoadNetwork(BcmBuildContext& build, bool osm);
// The road network's tolerance unit and snapping mask (2^a - 1, 2^b - 1);
// the generalisation type option is limited to 3 on the way.
void BcmBuild_RoadExponents(BcmConversionOptions& options, std::int32_t shift, std::int32_t overviewScale,
                            std::uint32_t* toleranceUnit, std::uint32_t* snappingMask);
bool BuildOverviewList(BcmBuildContext& build, bool roadsOnly, bool skip, std::int32_t scaleRecord);

struct BcmConvertRequest {
  const char* cellName = nullptr;
  const QnmMap* map = nullptr;
  CellLoadRequest load;                   // the member (net and web flags too)
  std::span<const std::uint8_t> bytes;    // the member's bytes when already read
  bool osm = false;
  bool firstFlag = true;
  bool secondFlag = false;
  bool slash = false;
  std::int32_t extra = 0;
  QnmMap* countsMap = nullptr;  // receives the counts of part-based cells
  std::string largestScale, subVersion, overviewRoadSet, overviewGenType, bitsRemove, levelOfDetail, coeff3dNorm;
  bool alternative = false;
  KwHeightAnalyzer* relief = nullptr;   // optional, for the inline builder
  KwElevationTools* surface = nullptr;  // optional: areas add to it, route lines are draped over it
};
// Loads the plain cell (kept in the context) and runs the main pass. A failed
// load leaves the plain cell's error (LastError) for the caller's message.
bool ConvertFromQnm(const BcmConvertRequest& request, CDataCell& plain, CDataCellBcm& cell, BcmBuildContext& build);

// The cell converter of the container writer: each map cell's bytes
// converted with the request's settings (name and bytes taken per cell) and
// written as a coded cell image keyed by its ".bcm" name; the parameter is
// the converted cell's flags word. A failed conversion leaves the plain
// cell's error in *lastError when given.
CellConverter MakeBcmCellConverter(const BcmConvertRequest& settings, std::int32_t* lastError = nullptr);

}  // namespace kwlib::maptool
