// The coordinate table's edits: typed cells move points; the commands insert,
// delete, split and join points of the shown element. Every edit runs inside
// one frame: the change log started and an undo snapshot taken before, the
// log stopped and an unchanged snapshot dropped after, on every path.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "chart/algorithms/edge_merging.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/model/change_log.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/topology_edit.h"
#include "platform/ui/message_box.h"
#include "platform/win/codepage.h"
#include "support/geodesy/geodesic.h"
#include "support/tool/options.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/ctx_tree_view.h"
#include "workspace/geo_sheet_labels.h"
#include "workspace/geometry_sheet.h"
#include "workspace/workbench_document.h"

namespace velgrid {
namespace {

namespace ui = platform::ui;

constexpr int kCannotTake = -1;

std::string toAnsi(const std::string& utf8) {
  return platform::win::fromUtf16(platform::win::utf8ToUtf16(utf8), platform::win::ansiCodePage());
}

bool isEndKind(std::uint32_t kind) { return kind == kRowEnd || kind == kRowRingEnd; }
bool isFirstKind(std::uint32_t kind) { return kind == kRowFirst || kind == kRowRingFirst; }
bool isKnownKind(std::uint32_t kind) { return kind <= kRowRingEnd && kind != 2; }

}  // namespace

// Start and end of one edit: the change log and the undo snapshot.
struct GeometrySheet::EditFrame {
  EditFrame(GeometrySheet& sheet, bool snapshotFirst) : m_sheet(sheet) {
    if (snapshotFirst && sheet.m_port) sheet.m_port->PushUndo();
    ch_StartChangeLog(sheet.m_topology);
    if (!snapshotFirst && sheet.m_port) sheet.m_port->PushUndo();
  }
  ~EditFrame() {
    ch_StopChangeLog(m_sheet.m_topology);
    if (m_sheet.m_port) m_sheet.m_port->DropUnchangedUndo();
  }
  GeometrySheet& m_sheet;
};

std::string GeometrySheet::ChartErrorText(int code) {
  static const char* const kTexts[] = {"M_OK",
                                       "Not enough memory",
                                       "Spatial object already exists in this point",
                                       "Internal error, cannot complet operation",
                                       "Object is referenced by other objects",
                                       "Wrong object number",
                                       "Wrong object type",
                                       "M_NONODE",
                                       "",
                                       "M_NOEDGE",
                                       "M_LOADED",
                                       "Coordinate is out of chart border",
                                       "Object is not found"};
  if (code >= 0 && code <= 12) return kTexts[code];
  char text[48];
  std::snprintf(text, sizeof text, "Unknown error code %d", code);
  return text;
}

void GeometrySheet::ReportChartError(int code) {
  if (code == 0) return;
  ui::messageBox(ChartErrorText(code), {}, ui::kOk | ui::kIconWarning);
}

// ---- Enabling -----------------------------------------------------------------------------

bool GeometrySheet::CanInsertAfter(int row) const {
  const GeometryRow* r = Record(row);
  return m_port && !m_port->EditModeRunning() && r && r->edgeRef >= 256 && !isEndKind(r->Kind());
}

bool GeometrySheet::CanInsertBefore(int row) const {
  const GeometryRow* r = Record(row);
  return m_port && !m_port->EditModeRunning() && r && r->edgeRef >= 256 && !isFirstKind(r->Kind());
}

bool GeometrySheet::CanDelete(int row) const {
  const GeometryRow* r = Record(row);
  if (!m_port || m_port->EditModeRunning() || !r || !Record(row + 1)) return false;
  if (r->Kind() == kRowVertex) return true;
  const std::uint32_t geometry = GeometryKind() & 0x0F;
  if (geometry != kChKindLine && geometry != kChKindArea) return false;
  const auto edges = chart::model::Elements(m_topology).edges();
  const std::int32_t edge = r->EdgeIndex();
  return edges.contains(edge) && edges[edge].beginNode() != edges[edge].endNode();
}

bool GeometrySheet::CanNewNode(int row) const {
  const std::uint32_t geometry = GeometryKind() & 0x0F;
  if (!m_port || m_port->EditModeRunning() || (geometry != kChKindLine && geometry != kChKindArea)) return false;
  if (const GeometryRow* r = Record(row)) return r->edgeRef >= 256;
  return geometry == kChKindArea;
}

bool GeometrySheet::CanCopy() const { return chRefIndex(m_geometry) > 0; }

bool GeometrySheet::CanPaste() const {
  return chRefIndex(m_geometry) > 0 && m_port && !m_port->EditModeRunning() && m_port->CanPasteCoordinate();
}

bool GeometrySheet::CanEditCell(int row, int column) const {
  const GeometryRow* r = Record(row);
  if (!r || column < 1 || column > 5 || (m_port && m_port->EditModeRunning())) return false;
  if (column == 5) return r->height != kNoHeight;
  if (column == 3 || column == 4) return Record(row - 1) != nullptr;
  return true;
}

// ---- After a change ---------------------------------------------------------------------------

void GeometrySheet::AnnounceDone(bool own) {
  if (m_port) {
    const bool before = m_ownChange;
    m_ownChange = own || m_ownChange;
    m_port->AnnounceChanges(m_chart);
    m_ownChange = before;
  }
  if (m_document) m_document->SetModifiedFlag(true);
  if (m_port) m_port->UpdateChartPresentation(m_chart);
  if (!m_document) return;
  m_document->UpdateViews(1);
  m_document->ClearSelection(1);
  CtxTreeObjector shown{m_displayed, -1, m_chart};
  m_document->UpdateAllViews(nullptr, kHintTreeLocate, &shown);
}

// ---- Cell edits -----------------------------------------------------------------------------

int GeometrySheet::MoveRowPoint(const GeometryRow& row, const _xy_& point, const std::int32_t* height) {
  const std::uint32_t kind = row.Kind();
  if (kind == kRowNode) return ch_MoveVertex(m_topology, kChKindNode, row.PointIndex(), 0, &point, nullptr);
  if (!isKnownKind(kind)) return kCannotTake;
  const std::int32_t edge = row.EdgeIndex();
  std::int32_t vertex = row.PointIndex();
  if (kind != kRowVertex) {
    const std::int32_t last = chart::model::Elements(m_topology).edges()[edge].vertexCount() - 1;
    const bool atEdgeStart = isFirstKind(kind) != row.Backwards();
    vertex = atEdgeStart ? 0 : last;
  }
  return ch_MoveVertex(m_topology, kChKindEdge, edge, vertex, &point, height);
}

bool GeometrySheet::InsideChart(_xy_& point, const GeometryRow& row, bool ask) const {
  const ChTopology& t = *m_topology;
  if (point.x >= t.xmin && point.x <= t.xmax && point.y >= t.ymin && point.y <= t.ymax) return true;
  if (!ask) return false;
  char text[96];
  std::snprintf(text, sizeof text, "Coordinate is out of chart... Set %s on chart border?",
                row.IsNodeRow() ? "node" : "vertex");
  if (ui::messageBox(text, {}, ui::kYesNo | ui::kIconWarning) != ui::kIdYes) return false;
  point.x = std::max(t.xmin, std::min(point.x, t.xmax - 1));
  point.y = std::max(t.ymin, std::min(point.y, t.ymax - 1));
  return true;
}

EditOutcome GeometrySheet::EditCell(int rowIndex, int column, const std::string& text) {
  if (!CanEditCell(rowIndex, column)) return EditOutcome::kRefused;
  const GeometryRow row = *Record(rowIndex);
  _xy_ point{row.x, row.y};
  std::int32_t height = row.height;
  const std::string ansi = toAnsi(text);
  if (column == 1 || column == 2) {
    if (Tool_GetOption(TOOL_OPT_COORD_FORMAT) & kBasePointsFormat) {
      (column == 1 ? point.y : point.x) = std::atoi(ansi.c_str());
    } else {
      GeodGeoPoint geo;
      if (!ToDisplayGeo(row, geo)) return EditOutcome::kRefused;
      double angle = 0;
      const int read = column == 1 ? GeoSheet_ParseLatitude(ansi.c_str(), &angle)
                                   : GeoSheet_ParseLongitude(ansi.c_str(), &angle);
      if (!read) return EditOutcome::kRefusedBeep;
      (column == 1 ? geo.lat : geo.lon) = angle;
      _xy_ moved;
      if (!FromDisplayGeo(geo, moved)) return EditOutcome::kRefused;
      (column == 1 ? point.y : point.x) = column == 1 ? moved.y : moved.x;
    }
  } else if (column == 3 || column == 4) {
    const GeometryRow* previous = Record(rowIndex - 1);
    if (!previous) return EditOutcome::kRefused;
    const RowTexts current = Texts(rowIndex);
    double bearing = 0;
    GeoSheet_ParseAngle(column == 3 ? ansi.c_str() : toAnsi(current.bearing).c_str(), &bearing);
    double range = std::atof(column == 4 ? ansi.c_str() : toAnsi(current.range).c_str());
    if (m_unit != kUnitPoints) {
      static constexpr double kPerNm[] = {1, 1, 10, 1.852, 1852};
      range /= kPerNm[m_unit >= 1 && m_unit <= 4 ? m_unit : 0];
      GeodGeoPoint from, to;
      if (!ToDisplayGeo(*previous, from)) return EditOutcome::kRefused;
      double back = 0;
      Geod_GeodesicDirect(m_ellipsoid, from, &to, bearing, &back, range);
      if (!FromDisplayGeo(to, point)) return EditOutcome::kRefused;
    } else {
      range *= 100;
      point.x = previous->x + static_cast<std::int32_t>(std::trunc(std::sin(bearing) * range));
      point.y = previous->y - static_cast<std::int32_t>(std::trunc(std::cos(bearing) * range));
    }
  } else {
    height = std::atoi(ansi.c_str());
  }
  if (!InsideChart(point, row, true)) return EditOutcome::kRefused;

  int code = 0;
  {
    EditFrame frame(*this, false);
    const std::int32_t* z = row.height != kNoHeight ? &height : nullptr;
    code = MoveRowPoint(row, point, z);
    if (code != 0) {
      ReportChartError(code);
    } else {
      AnnounceDone(true);
    }
  }
  if (code != 0) return EditOutcome::kRefused;
  Refill();
  return EditOutcome::kAccepted;
}

// ---- Inserting vertices -----------------------------------------------------------------------

// The row a vertex is inserted beside, or null: at the end it may not pass
// (a beep), an unknown kind of row is reported.
const GeometryRow* GeometrySheet::InsertionRow(int rowIndex, bool after, bool* beep) {
  const GeometryRow* row = Record(rowIndex);
  if (!row) return nullptr;
  if (after ? isEndKind(row->Kind()) : isFirstKind(row->Kind())) {
    if (beep) *beep = true;
    return nullptr;
  }
  if (!isKnownKind(row->Kind())) {
    ReportChartError(kCannotTake);
    return nullptr;
  }
  return row;
}

// The row's point as a new vertex inside the edge's segment; the chart's
// error code (reported), or 0.
int GeometrySheet::InsertRowPoint(const GeometryRow& row, std::int32_t edge, std::int32_t segment) {
  EditFrame frame(*this, false);
  const int code = ch_PointOutsideExtent(m_topology, {row.x, row.y})
                       ? 11
                       : ch_InsertVertex(m_topology, edge, segment, {row.x, row.y});
  if (code != 0) ReportChartError(code);
  else AnnounceDone(true);
  return code;
}

int GeometrySheet::InsertVertexAfter(int rowIndex, bool* beep) {
  const GeometryRow* r = InsertionRow(rowIndex, true, beep);
  if (!r) return rowIndex;
  const GeometryRow row = *r;
  const std::uint32_t kind = row.Kind();
  std::int32_t edge = row.EdgeIndex();
  std::int32_t segment = 0;
  const auto edges = chart::model::Elements(m_topology).edges();
  if (kind == kRowVertex) {
    segment = row.Backwards() ? row.PointIndex() - 1 : row.PointIndex();
  } else if (kind == kRowNode) {
    const GeometryRow* below = Record(rowIndex + 1);
    if (!below) return rowIndex;
    edge = below->EdgeIndex();
    segment = below->Backwards() ? edges[edge].vertexCount() - 2 : 0;
  } else {
    segment = row.Backwards() ? edges[edge].vertexCount() - 2 : 0;
  }
  if (InsertRowPoint(row, edge, segment) != 0) return rowIndex;
  Refill();
  return std::min(rowIndex + 1, RowCount() - 1);
}

int GeometrySheet::InsertVertexBefore(int rowIndex, bool* beep) {
  const GeometryRow* r = InsertionRow(rowIndex, false, beep);
  if (!r) return rowIndex;
  const GeometryRow row = *r;
  const std::uint32_t kind = row.Kind();
  const std::int32_t edge = row.EdgeIndex();
  std::int32_t segment = 0;
  if (kind == kRowVertex) {
    segment = row.Backwards() ? row.PointIndex() : row.PointIndex() - 1;
  } else {
    segment = row.Backwards() ? 0 : chart::model::Elements(m_topology).edges()[edge].vertexCount() - 2;
  }
  if (InsertRowPoint(row, edge, segment) == 0) Refill();
  return rowIndex;
}

// ---- Deleting -----------------------------------------------------------------------------------

// The edge index of the contour's edge at position + step, wrapping round.
int GeometrySheet::NeighbourPosition(std::int32_t contour, std::int32_t position, int step) const {
  const auto lines = chart::model::Elements(m_topology).lines();
  if (!lines.contains(contour) || lines[contour].refCount() <= 0) return -1;
  const std::int32_t count = lines[contour].refCount();
  const std::int32_t at = ((position + step) % count + count) % count;
  return at;
}

int GeometrySheet::JoinChainAt(const GeometryRow& row, bool forwards) {
  const std::int32_t at = NeighbourPosition(row.part, row.position, forwards ? 1 : -1);
  if (at < 0) return 5;
  const chart::model::Elements elements(m_topology);
  const ChElementRef neighbourRef = elements.lines()[row.part].refs()[static_cast<std::size_t>(at)];
  const auto neighbour = elements.edges()[chRefIndex(neighbourRef)];
  const bool reversed = neighbourRef & kChRefReversed;
  // Backwards the neighbour's exit node, forwards its entry node, takes the row's node's place.
  const std::int32_t joint = forwards != reversed ? neighbour.beginNode() : neighbour.endNode();
  const std::int32_t edge = row.EdgeIndex();
  const std::int32_t old = row.PointIndex();
  const bool replaceBegin = forwards == row.Backwards();
  int code = ch_SetEdgeGeometry(m_topology, edge, replaceBegin ? joint : -1, replaceBegin ? -1 : joint, -1, nullptr,
                                nullptr);
  if (code != 0) return code;
  // A node that still ends another edge (of another contour) stays.
  code = ch_DeleteNode(m_topology, old);
  if (code != 0 && code != 4) return code;
  ch_LogChange(m_topology, m_displayed & 0x0F, chRefIndex(m_displayed));
  return 0;
}

int GeometrySheet::DeletePoint(int rowIndex) {
  const GeometryRow* r = Record(rowIndex);
  if (!r) return rowIndex;
  const GeometryRow row = *r;
  const std::uint32_t kind = row.Kind();
  int code = 0;
  {
    EditFrame frame(*this, false);
    if (kind == kRowVertex) {
      code = ch_DeleteVertex(m_topology, row.EdgeIndex(), row.PointIndex());
    } else if (kind == kRowFirst) {
      code = JoinChainAt(row, false);
    } else if (kind == kRowEnd) {
      code = JoinChainAt(row, true);
    } else if (isKnownKind(kind)) {
      if (const GeometryRow* below = Record(rowIndex + 1)) {
        const std::int32_t removed = below->EdgeIndex();
        code = ch_MergeTwoEdges(m_chart, row.PointIndex(), row.EdgeIndex(), removed);
        if (code == 0) {
          // The merge extends the row's edge over the next one; what is left of that goes.
          (void)ch_DeleteEdge(m_topology, removed);
          (void)ch_DeleteNode(m_topology, row.PointIndex());
        }
      }
    } else {
      code = kCannotTake;
    }
    if (code != 0) ReportChartError(code);
    else AnnounceDone(false);
  }
  Refill();
  return std::min(rowIndex, RowCount() - 1);
}

// ---- New nodes ----------------------------------------------------------------------------------

int GeometrySheet::ExtendChainAt(const GeometryRow& row, bool atEnd) {
  const std::int32_t contour = row.part;
  const chart::model::Elements elements(m_topology);
  if (!elements.lines().contains(contour)) return 5;
  const auto edge = elements.edges()[row.EdgeIndex()];
  const std::int32_t oldNode = atEnd == row.Backwards() ? edge.beginNode() : edge.endNode();
  std::int32_t node = 0, added = 0;
  int code = ch_CreateNode(m_topology, &node, {row.x, row.y});
  if (code != 0) return code;
  code = atEnd ? ch_CreateEdge(m_topology, &added, oldNode, node, 0, nullptr, nullptr)
               : ch_CreateEdge(m_topology, &added, node, oldNode, 0, nullptr, nullptr);
  if (code != 0) return code;
  const auto lineRefs = elements.lines()[contour].refs();
  std::vector<ChElementRef> refs(lineRefs.begin(), lineRefs.end());
  const std::size_t at = static_cast<std::size_t>(row.position) + (atEnd ? 1 : 0);
  refs.insert(refs.begin() + static_cast<std::ptrdiff_t>(std::min(at, refs.size())), chMakeRef(added, 0));
  code = ch_EditLine(m_topology, contour, static_cast<std::int32_t>(refs.size()), refs.data());
  if (code != 0) return code;
  ch_LogChange(m_topology, m_displayed & 0x0F, chRefIndex(m_displayed));
  if ((m_displayed & 0x0F) == kChKindArea) ch_LogChange(m_topology, kChKindLine, contour);
  return 0;
}

int GeometrySheet::AddRingAfter(int rowIndex) {
  const chart::model::Elements elements(m_topology);
  const std::int32_t areaIndex = chRefIndex(m_geometry);
  // The ring above the row: the rings ended by the separators above it.
  int ring = 0;
  int ringFirstRow = 0;
  const int limit = rowIndex < 0 ? RowCount() : rowIndex;
  for (int i = 0; i < limit; ++i) {
    if (m_rows[static_cast<std::size_t>(i)]) continue;
    if (i + 1 < limit) {
      ++ring;
      ringFirstRow = i + 1;
    }
  }
  const GeometryRow* first = Record(ringFirstRow);
  if (!first) return 12;
  std::int32_t node = 0, edge = 0, line = 0;
  int code = ch_CreateNode(m_topology, &node, {first->x, first->y});
  if (code == 0) code = ch_CreateEdge(m_topology, &edge, node, node, 0, nullptr, nullptr);
  const ChElementRef edgeRef = chMakeRef(edge, 0);
  if (code == 0) code = ch_CreateLine(m_topology, &line, 1, &edgeRef);
  if (code != 0) return code;
  const auto rings = elements.areas()[areaIndex].refs();
  std::vector<ChElementRef> refs(rings.begin(), rings.end());
  refs.insert(refs.begin() + std::min<std::ptrdiff_t>(ring + 1, static_cast<std::ptrdiff_t>(refs.size())),
              chMakeRef(line, 0));
  code = ch_EditArea(m_topology, areaIndex, static_cast<std::int32_t>(refs.size()), refs.data());
  if (code == 0) ch_LogChange(m_topology, kChKindArea, areaIndex);
  return code;
}

int GeometrySheet::NewNode(int rowIndex) {
  const GeometryRow* r = Record(rowIndex);
  int code = 0;
  {
    EditFrame frame(*this, true);
    if (!r) {
      code = (GeometryKind() & 0x0F) == kChKindArea ? AddRingAfter(rowIndex) : 0;
    } else {
      const GeometryRow row = *r;
      switch (row.Kind()) {
        case kRowVertex:
          code = ch_SplitEdgeAt(m_chart, m_topology, row.EdgeIndex(), row.PointIndex(), nullptr) > 0 ? 0 : 3;
          break;
        case kRowFirst: code = ExtendChainAt(row, false); break;
        case kRowEnd: code = ExtendChainAt(row, true); break;
        case kRowNode:
        case kRowRingFirst:
        case kRowRingEnd: {
          std::int32_t node = 0;
          code = ch_CreateNode(m_topology, &node, {row.x, row.y});
          const bool endIsBegin = row.Backwards();
          if (code == 0)
            code = ch_SetEdgeGeometry(m_topology, row.EdgeIndex(), endIsBegin ? node : -1, endIsBegin ? -1 : node, -1,
                                      nullptr, nullptr);
          if (code == 0) ch_LogChange(m_topology, m_displayed & 0x0F, chRefIndex(m_displayed));
          break;
        }
        default: code = kCannotTake; break;
      }
    }
    if (code != 0) ReportChartError(code);
    if (!chart::model::Elements(m_topology).changeLog().empty() && m_document) {
      m_document->SetModifiedFlag(true);
      m_document->UpdateViews(1);
    }
    if (m_port) m_port->AnnounceChanges(m_chart);
  }
  Refill();
  return rowIndex + 1 < RowCount() ? rowIndex + 1 : rowIndex;
}

// ---- The clipboard ------------------------------------------------------------------------------

void GeometrySheet::CopyCoordinate(int rowIndex) {
  const GeometryRow* row = Record(rowIndex);
  if (!row || !m_port || !m_document) return;
  const chart::model::Elements elements(m_topology);
  _xy_ point{row->x, row->y};
  if (row->Kind() == kRowVertex) {
    const std::int32_t edge = row->EdgeIndex();
    if (elements.edges().contains(edge) && row->PointIndex() < elements.edges()[edge].vertexCount())
      point = elements.edges()[edge].vertices()[static_cast<std::size_t>(row->PointIndex())];
  } else if (elements.nodes().contains(row->PointIndex())) {
    point = elements.nodes()[row->PointIndex()].position();
  }

  GeodGeoPoint geo;
  if (m_document->ChartToGeo(point, geo, m_chart) != 0) return;
  m_port->CopyCoordinateToClipboard(geo.lat, geo.lon);
}

void GeometrySheet::PasteCoordinate(int rowIndex) {
  const GeometryRow* r = Record(rowIndex);
  if (!r || !m_port || !m_document) return;
  const GeometryRow row = *r;
  GeodGeoPoint geo;
  if (!m_port->PasteCoordinateFromClipboard(&geo.lat, &geo.lon)) return;
  _xy_ point;
  if (!m_document->GeoToChart(geo, point, m_chart)) return;
  int code = 0;
  {
    EditFrame frame(*this, false);
    if (row.Kind() == kRowVertex)
      code = ch_MoveVertex(m_topology, kChKindEdge, row.EdgeIndex(), row.PointIndex(), &point, nullptr);
    else if (isKnownKind(row.Kind()))
      code = ch_MoveNode(m_topology, row.PointIndex(), point);
    else
      code = kCannotTake;
    if (code != 0) ReportChartError(code);
    else AnnounceDone(false);
  }
  if (code == 0) Refill();
}

}  // namespace velgrid
