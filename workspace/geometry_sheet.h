#pragma once
// The coordinate table's document side: the rows of the selected node, edge,
// contour, area or feature (one row per point, with the point's edge, node or
// vertex and its ring), their texts in the chosen datum and distance unit,
// and the edits that move, insert and delete points through the chart
// engine, each one undo step. The pane (velgrid::CGeometrySheetView) shows
// these rows in a grid; everything here runs without a widget.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/topology.h"
#include "support/geodesy/datum_shift.h"
#include "support/geodesy/ellipsoid.h"

class CtxSheetDoc;
class DictHandle;
class WorkbenchDocument;
namespace appcore {
class SettingsStore;
}

namespace velgrid {

// The low byte of a row's point reference.
enum GeometryRowKind : std::uint32_t {
  kRowVertex = 0,     // inner vertex of an edge
  kRowNode = 1,       // node between two joined edges, or a lone node
  kRowFirst = 3,      // first node of an open chain
  kRowEnd = 4,        // end node of an open chain
  kRowRingFirst = 5,  // first node of a closed ring
  kRowRingEnd = 6,    // end node of a closed ring
};

inline constexpr std::int32_t kNoHeight = 0x7FFFFFFF;
// Option 24's "Base Points" format: chart coordinates instead of latitude and longitude.
inline constexpr int kBasePointsFormat = 0x200;

// One point of the table.
struct GeometryRow {
  std::uint32_t edgeRef = 0;   // index << 8 | 2, 0x10 when traversed backwards; below 256 for a lone node
  std::uint32_t pointRef = 0;  // vertex position (kind 0) or node index (other kinds) << 8 | kind
  std::int32_t part = 0;       // contour index of the ring
  std::int32_t position = 0;   // position of the edge in that contour's edge list
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t height = kNoHeight;

  std::uint32_t Kind() const { return pointRef & 0xFF; }
  std::int32_t PointIndex() const { return static_cast<std::int32_t>(pointRef >> 8); }
  std::int32_t EdgeIndex() const { return static_cast<std::int32_t>(edgeRef >> 8); }
  bool Backwards() const { return (edgeRef & 0x10) != 0; }
  bool IsNodeRow() const { return Kind() != kRowVertex; }
  bool operator==(const GeometryRow&) const = default;
};

// A table row: a point, or the separator between the rings of an area.
using SheetRow = std::optional<GeometryRow>;

// The process-wide "GeometrySheet" settings. Colours are COLORREF values;
// kGridDefaultColour stands for the grid's own background.
inline constexpr std::uint32_t kGridDefaultColour = 0xFF000000;
struct GeometrySheetSettings {
  static constexpr std::uint32_t kDefaultFirst = 0x00E8E8FF;
  static constexpr std::uint32_t kDefaultNode = 0x00E8FFFF;
  static constexpr std::uint32_t kDefaultEnd = 0x00E8FFE8;
  static constexpr int kDefaultPrecision = 3;
  std::uint32_t vertexBkColor = kGridDefaultColour;
  std::uint32_t firstBkColor = kDefaultFirst;
  std::uint32_t nodeBkColor = kDefaultNode;
  std::uint32_t endBkColor = kDefaultEnd;
  int precisionAngle = kDefaultPrecision;  // 0..8

  // The background of a row kind's coordinate cells.
  std::uint32_t ColourOfKind(std::uint32_t kind) const;
  bool operator==(const GeometrySheetSettings&) const = default;
};
GeometrySheetSettings& SheetSettings();
// Read once, when the first pane is updated; written when a pane goes.
void LoadSheetSettings(const appcore::SettingsStore& store);
void SaveSheetSettings(appcore::SettingsStore& store);
inline constexpr const char* kSheetSettingsSection = "AdvancedControls\\GeometrySheet";

// The image of bitmap 158 a row kind shows in the label column.
int ImageOfKind(std::uint32_t kind);

// An entry of the datum list: its text and the datum code it stands for.
struct DatumItem {
  std::string text;
  std::string code;
};
// The datums the user can choose: the catalogue's horizontal datums (attribute
// 400 of the dictionary, when given) that the geodesy library knows, the
// built-in table (without the keyed rows when the catalogue gave any), and
// the added datums.
std::vector<DatumItem> BuildDatumList(const DictHandle* catalogue);
// The item whose code equals the display datum, searched from the last; -1.
int FindDatumItem(const std::vector<DatumItem>& items, const std::string& code);

// Range units, as the unit list holds them.
enum SheetUnit : int { kUnitNm = 1, kUnitCable = 2, kUnitKm = 3, kUnitMetre = 4, kUnitPoints = 5 };
struct UnitItem {
  const char* text;
  int unit;
};
inline constexpr UnitItem kUnitItems[] = {
    {"NM", kUnitNm}, {"cbl", kUnitCable}, {"Km", kUnitKm}, {"m", kUnitMetre}, {"points", kUnitPoints}};

// Bits of a chain edge (what AddEdgeRows makes of it).
inline constexpr std::uint32_t kChainBackwards = 0x08;
inline constexpr std::uint32_t kChainOpenStart = 0x10;
inline constexpr std::uint32_t kChainJoined = 0x20;  // its first point is the previous row
inline constexpr std::uint32_t kChainClosedStart = 0x40;
inline constexpr std::uint32_t kChainClosedEnd = 0x80;
inline constexpr std::uint32_t kChainOpenEnd = 0x100;
inline constexpr std::uint32_t kChainRingEnd = 0x400;

// The rings of a contour or an area: each ring's contour index (0 for a ring
// that is a single edge) and its edge references.
struct SheetRing {
  std::int32_t part = 0;
  std::vector<ChElementRef> edges;
};
// The chain bits of every edge of the rings, in order.
std::vector<std::uint32_t> ComputeChainFlags(const ChTopology& topology, const std::vector<SheetRing>& rings);

// The texts of a table row.
struct RowTexts {
  std::string label;  // column 0
  std::string latitude, longitude, bearing, range, height;
  bool bearingReadOnly = true;  // bearing and range
};

// What became of a cell edit.
enum class EditOutcome { kAccepted, kRefused, kRefusedBeep };

class GeometrySheet {
 public:
  GeometrySheet();
  ~GeometrySheet();
  GeometrySheet(const GeometrySheet&) = delete;
  GeometrySheet& operator=(const GeometrySheet&) = delete;

  void SetDocument(CtxSheetDoc* document, WorkbenchDocument* port);
  CtxSheetDoc* Document() const { return m_document; }
  WorkbenchDocument* Port() const { return m_port; }

  // --- What is shown -------------------------------------------------------------------
  // Takes the element when it differs from the one shown; a feature shows its
  // geometry, a feature without one clears the table. True when the rows were rebuilt or cleared.
  bool SelectElement(ChElementRef ref, _chart_* chart, ChTopology* topology, std::uint32_t tag);
  // Rebuilds the rows of the geometry element.
  void Refill();
  void ClearElement();
  // A document hint (low 16 bits the event); true when the rows changed.
  bool OnUpdate(std::int64_t hint, void* object);
  ChElementRef DisplayedElement() const { return m_displayed; }
  ChElementRef GeometryElement() const { return m_geometry; }
  _chart_* Chart() const { return m_chart; }
  ChTopology* Topology() const { return m_topology; }
  // The value the selection carried with the element, kept as it came.
  std::uint32_t SelectionTag() const { return m_tag; }
  std::string CornerText() const;

  // --- Datum and unit --------------------------------------------------------------------
  // The chosen datum (null: none chosen) and unit; shifts and ellipsoid follow.
  void UpdateDatum(const char* code, int unit);
  int Unit() const { return m_unit; }
  const GeodEllipsoid& Ellipsoid() const { return m_ellipsoid; }
  bool HasDisplayShift() const { return m_toDisplay.has_value(); }

  // --- Rows ---------------------------------------------------------------------------
  int RowCount() const { return static_cast<int>(m_rows.size()); }
  const SheetRow& Row(int i) const { return m_rows[static_cast<std::size_t>(i)]; }
  const std::vector<SheetRow>& Rows() const { return m_rows; }
  RowTexts Texts(int i) const;

  // --- Editing (row: a data row index, -1 for none) ---------------------------------
  bool CanEditCell(int row, int column) const;
  EditOutcome EditCell(int row, int column, const std::string& text);
  // Enabling of the commands.
  bool CanInsertAfter(int row) const;
  bool CanInsertBefore(int row) const;
  bool CanDelete(int row) const;
  bool CanNewNode(int row) const;
  bool CanCopy() const;
  bool CanPaste() const;
  // The commands; each gives the row the focus goes to (row when it stays).
  // beep is set when the command refused with a beep.
  int InsertVertexAfter(int row, bool* beep = nullptr);
  int InsertVertexBefore(int row, bool* beep = nullptr);
  int DeletePoint(int row);
  int NewNode(int row);
  void CopyCoordinate(int row);
  void PasteCoordinate(int row);

  // Shows the chart engine's result code to the user (nothing for 0).
  static void ReportChartError(int code);
  static std::string ChartErrorText(int code);

  // --- The map and the trees --------------------------------------------------------
  // Follow modes: 0 none, 1 highlight the row's point, 2 bring it into view too.
  int FollowMode() const { return m_followMode; }
  // Sets the mode, or 0 when it was already on, and applies it to the row.
  void ToggleFollowMode(int mode, int row);
  void ShowRowOnMap(int row);
  // "Tree": the geometry element shown in the trees.
  bool CanLocateInTree() const;
  void LocateInTree();
  // The datum code of the document's display projection.
  static std::string DisplayDatumCode(const CtxSheetDoc* document);

  // The own-change flag: set while the table announces its own changes.
  bool OwnChange() const { return m_ownChange; }

 private:
  struct EditFrame;
  void AddNodeRow(std::int32_t node);
  void AddChainRows(const std::vector<SheetRing>& rings);
  void AddEdgeRows(ChElementRef edgeRef, std::uint32_t flags, std::int32_t part, std::int32_t position);
  bool ElementExists(ChElementRef ref) const;
  bool ToDisplayGeo(const GeometryRow& row, GeodGeoPoint& geo) const;
  bool FromDisplayGeo(const GeodGeoPoint& geo, _xy_& point) const;
  const GeometryRow* Record(int row) const;
  bool OnChartChanged(std::int64_t hint, const std::vector<ChElementRef>* changed);
  bool InsideChart(_xy_& point, const GeometryRow& row, bool ask) const;
  void AnnounceDone(bool own);
  std::uint32_t GeometryKind() const { return m_geometry & 0xFF; }
  int MoveRowPoint(const GeometryRow& row, const _xy_& point, const std::int32_t* height);
  int JoinChainAt(const GeometryRow& row, bool forwards);
  int ExtendChainAt(const GeometryRow& row, bool atEnd);
  int AddRingAfter(int row);
  int NeighbourPosition(std::int32_t contour, std::int32_t position, int step) const;
  const GeometryRow* InsertionRow(int rowIndex, bool after, bool* beep);
  int InsertRowPoint(const GeometryRow& row, std::int32_t edge, std::int32_t segment);

  CtxSheetDoc* m_document = nullptr;
  WorkbenchDocument* m_port = nullptr;
  ChElementRef m_displayed = 0;
  ChElementRef m_geometry = 0;
  _chart_* m_chart = nullptr;
  ChTopology* m_topology = nullptr;
  std::uint32_t m_tag = 0;
  std::vector<SheetRow> m_rows;
  std::optional<GeodDatumShift> m_toDisplay;
  std::optional<GeodDatumShift> m_toChart;
  GeodEllipsoid m_ellipsoid{};
  int m_unit = kUnitNm;
  bool m_ownChange = false;
  int m_followMode = 0;
};

}  // namespace velgrid
