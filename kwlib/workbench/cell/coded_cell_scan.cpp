// The coded cell's spatial scan: runs of the grid rows from row 0 (objects
// that start in earlier rows may reach into the box) to the box's last row,
// a box test and a scale filter per object, or the overview list when the
// threshold lies above the cell's overview scale.

#include <algorithm>

#include "kwlib/workbench/cell/coded_cell.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::workbench {
namespace {

namespace scan = cell::bcm;

constexpr std::uint32_t kScanNoThreshold = 0xFFFFFFFFu;

}  // namespace

void CDataCellBcm::SetScaleThreshold(std::uint32_t value) {
  m_threshold = value;
  m_overviewPosition = 0;
}

std::uint32_t CDataCellBcm::scanObjectCount() const {
  return m_params.objectCount > 0 ? std::min(static_cast<std::uint32_t>(m_params.objectCount), m_objects.count) : 0u;
}

void CDataCellBcm::BeginScan(const std::int32_t (&range)[4]) {
  std::copy(range, range + 4, m_scanBox);
  m_scan = ScanKind::kNone;
  m_position = m_end = 0;
  if (!m_open) return;
  if (m_threshold != kScanNoThreshold && (m_threshold > static_cast<std::uint32_t>(m_params.largestShownScale) ||
                                          m_threshold < static_cast<std::uint32_t>(m_params.smallestShownScale)))
    return;
  const std::uint32_t rows = m_grid.count;
  if (m_wideGrid && rows == 0) return;
  // A 164-byte grid without rows, or whose row count is not the cell's, is
  // not used to place the walk: one run over all objects instead.
  if (!m_wideGrid && (rows == 0 || rows != static_cast<std::uint32_t>(m_params.gridRows))) {
    m_scan = ScanKind::kAll;
    m_end = scanObjectCount();
    return;
  }
  m_firstRow = scan::bandOf(range[1], m_params.extent[1], m_params.extent[3], rows);
  m_lastRow = scan::bandOf(range[3], m_params.extent[1], m_params.extent[3], rows);
  m_nextRow = 0;
  m_scan = ScanKind::kGrid;
}

// A run's position names an object directly (164-byte grid) or an entry of
// the grid object list (1028-byte grid).
std::uint32_t CDataCellBcm::runObject(std::uint32_t position) const {
  if (!m_wideGrid || m_scan == ScanKind::kAll) return position;
  const std::uint8_t* entry = m_gridObjects.item(position);
  return entry ? static_cast<std::uint32_t>(platform::bytes::loadLe(entry, 3)) : 0xFFFFFFFFu;
}

bool CDataCellBcm::nextRun() {
  scan::GridRun run;
  const std::uint32_t limit = m_wideGrid ? m_gridObjects.count : scanObjectCount();
  if (m_scan != ScanKind::kGrid || !scan::nextGridRun(m_grid, m_nextRow, m_lastRow, m_firstRow, limit, &run)) {
    m_nextRow = m_lastRow + 1;
    return false;
  }
  m_runRow = run.row;
  m_runStart = run.first;
  m_position = run.position;
  m_end = run.end;
  m_nextRow = run.row + 1;
  return true;
}

// A point passes strictly inside the box; a line or area when its box
// overlaps the scan box, edges included.
bool CDataCellBcm::inScanBox(std::uint32_t index, bool* rightOfBox) {
  *rightOfBox = false;
  scan::ObjectRecord record;
  if (!object(index, &record)) return false;
  if (record.kind == scan::kKindPoint) {
    CellPoint p;
    if (GetObjectInfo(index, nullptr, &p, nullptr, nullptr) != 1) return false;
    return p.x > m_scanBox[0] && p.x < m_scanBox[2] && p.y > m_scanBox[1] && p.y < m_scanBox[3];
  }
  if ((record.kind != scan::kKindLine && record.kind != scan::kKindArea) || !objectBox(index, record)) return false;
  if (m_box.x0 <= m_scanBox[2] && m_box.x1 >= m_scanBox[0] && m_box.y0 <= m_scanBox[3] && m_box.y1 >= m_scanBox[1])
    return true;
  *rightOfBox = m_box.x0 > m_scanBox[2];
  return false;
}

bool CDataCellBcm::passesThreshold(std::uint32_t index) const {
  if (m_threshold == kScanNoThreshold) return true;
  scan::ObjectRecord record;
  return object(index, &record) && scan::passesScale(m_attributes, record.attributes, m_threshold, false);
}

std::int32_t CDataCellBcm::NextScanObject() {
  if (m_scan == ScanKind::kNone) return -1;
  if (m_threshold != kScanNoThreshold && m_params.overviewScale != -1 &&
      static_cast<std::uint32_t>(m_params.overviewScale) < m_threshold) {
    while (m_overviewPosition < m_overview.count) {
      const std::uint32_t index =
          static_cast<std::uint32_t>(platform::bytes::loadLe(m_overview.item(m_overviewPosition++), 3));
      bool right = false;
      if (passesThreshold(index) && inScanBox(index, &right)) return static_cast<std::int32_t>(index);
    }
    return -1;
  }
  do {
    while (m_position < m_end) {
      const std::uint32_t index = runObject(m_position++);
      bool right = false;
      if (inScanBox(index, &right)) {
        if (passesThreshold(index)) return static_cast<std::int32_t>(index);
        continue;
      }
      // In the 1028-byte grid the row's objects that end in the row lie right
      // of the box as well: the walk goes on past them, never backwards.
      if (right && m_wideGrid && m_scan == ScanKind::kGrid) {
        const std::uint64_t past = std::uint64_t(m_runStart) + scan::gridValue(m_grid, m_runRow, m_runRow + 1);
        if (past > m_position) m_position = static_cast<std::uint32_t>(std::min<std::uint64_t>(past, m_end));
      }
    }
  } while (nextRun());
  m_scan = ScanKind::kNone;
  return -1;
}

}  // namespace kwlib::workbench
