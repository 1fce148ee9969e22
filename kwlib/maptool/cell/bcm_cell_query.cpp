// The coded cell's object walk by window and scale: the band walk over the
// spatial grid (256-band rows may jump past objects that lie right of the
// window), the overview list, the extra objects, and the group walk of
// grouped cells.

#include <algorithm>

#include "kwlib/maptool/cell/bcm_cell.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::maptool {
namespace {

namespace query = cell::bcm;

// In the grouped walk the overview scale is held to this before halving, so the switch to the
// overview comes at 50000000 at the latest.
constexpr std::int32_t kBcmOverviewCap = 100000000;

// Edges count as inside, so a box that only touches the window still meets it.
bool bcmBoxMeets(const CellBox& box, const CellBox& window) {
  return box.x0 <= window.x1 && box.x1 >= window.x0 && box.y0 <= window.y1 && box.y1 >= window.y0;
}

// The column or row of a coordinate in a grid of n cells over low .. high.
std::uint32_t bcmGroupCell(std::int32_t value, std::int32_t low, std::int32_t high, std::int32_t n) {
  // With low 0, high 1000 and n 4 a cell is 250 wide: value 600 gives 2.4 and so cell 2. The
  // caller must rule out n of zero or less; a grid with no width puts all values in cell 0.
  const double width = (double(high) - double(low)) / n;
  const double at = width != 0 ? (double(value) - double(low)) / width : 0.0;
  // Coordinates outside the grid fall into its edge cells: in the same grid -10 gives 0 and 1200
  // gives 3.
  if (!(at > 0)) return 0;
  if (at >= double(n - 1)) return static_cast<std::uint32_t>(n - 1);
  return static_cast<std::uint32_t>(at);
}

}  // namespace

bool CDataCellBcm::gridRows257() const {
  return (m_params.flags & query::kFlag257Rows) && m_version >= query::kVersionPlanes;
}

// The declared count, cut to the records the table really holds; zero or a negative count gives
// none. Records past this number are reached by the extra range or through groups.
std::uint32_t CDataCellBcm::queryObjectCount() const {
  return m_params.objectCount > 0 ? std::min(static_cast<std::uint32_t>(m_params.objectCount), m_tables.objects.count)
                                  : 0u;
}

void CDataCellBcm::SetQueryWindow(const CellBox& window) {
  m_window = window;
  // The walk is set up again on the next NextSelected call, which also drops the positions left
  // from the old window.
  m_walkPrepared = false;
  m_walk = WalkKind::kNone;
}

void CDataCellBcm::prepareWalk() {
  m_walkPrepared = true;
  // The early returns below leave this value standing, which makes the walk empty.
  m_walk = WalkKind::kNone;
  m_position = m_end = 0;
  const std::int32_t a = m_queryScale;
  const std::uint32_t objects = queryObjectCount();
  const std::int32_t overviewScale = m_params.overviewScale;
  if (m_params.flags & query::kFlagGrouped) {
    m_walkCounter = 0;
    // The limits compare as unsigned, so a largest scale of -1 turns into 4294967295 and sets no
    // upper bound. A query scale of -1 skips the check.
    if (a != -1 && (static_cast<std::uint32_t>(a) > static_cast<std::uint32_t>(m_params.largestShownScale) ||
                    static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(m_params.smallestShownScale)))
      return;
    const bool listed = m_tables.overview.count > 0 && overviewScale != -1;
    // An overview scale of 5000 switches to the overview from 2500 on, that value included.
    if (listed && (m_overviewSwitch || (a != -1 && a >= std::min(overviewScale, kBcmOverviewCap) / 2))) {
      m_walk = WalkKind::kExtra;
      m_position = objects;
      // The sum is taken in 64 bits so it cannot wrap, then cut to the table: 100 objects and 20
      // overview entries in a table of 110 give indexes 100 to 109.
      m_end = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(m_tables.objects.count, std::uint64_t(objects) + m_tables.overview.count));
      return;
    }
    // The groups lie over the grid row by row: a grid with more cells than
    // the group table has records names groups that are not there.
    const std::int32_t columns = m_groupGrid[0], rows = m_groupGrid[1];
    if ((m_overviewSwitch && !listed) || columns <= 0 || rows <= 0 ||
        std::uint64_t(columns) * std::uint64_t(rows) > m_tables.groups.count)
      return;
    m_columns[0] = bcmGroupCell(m_window.x0, m_groupGrid[2], m_groupGrid[4], columns);
    m_columns[1] = bcmGroupCell(m_window.x1, m_groupGrid[2], m_groupGrid[4], columns);
    m_rows[0] = bcmGroupCell(m_window.y0, m_groupGrid[3], m_groupGrid[5], rows);
    m_rows[1] = bcmGroupCell(m_window.y1, m_groupGrid[3], m_groupGrid[5], rows);
    // Position and end are both still 0, so the first nextGroupObject call goes straight to
    // loading this group.
    m_groupRow = m_rows[0];
    m_groupColumn = m_columns[0];
    m_walk = WalkKind::kGroups;
    return;
  }
  if (gridRows257()) {
    // Here the half is exclusive, unlike in the grouped case: an overview scale of 5000 switches
    // from 2501 on.
    const bool overview = m_overviewSwitch || (overviewScale != -1 && a != -1 && a > overviewScale / 2);
    if (!overview) return prepareBands(true);
    if (m_extraObjects > 0) {
      m_walk = WalkKind::kExtra;
      m_position = objects;
      m_end = m_tables.objects.count;
    } else {
      m_walk = WalkKind::kList;
      m_end = m_tables.overview.count;
    }
    return;
  }
  // Without the 257-value rows the whole overview scale is the limit, not its half, and the
  // overview switch plays no part.
  if (overviewScale != -1 && a != -1 && overviewScale < a) {
    m_walk = WalkKind::kList;
    m_end = m_tables.overview.count;
    return;
  }
  prepareBands(false);
}

// A grid whose rows do not match its row size walks all objects in one run.
void CDataCellBcm::prepareBands(bool jump) {
  m_walk = WalkKind::kBands;
  m_jump = jump;
  // A row holds one 4-byte value more than there are bands: 164 bytes are 41 values for 40 bands,
  // and 257 values go with 256 bands.
  const std::uint32_t values = m_tables.grid.itemSize / 4;
  const bool usable = (values == 41 || values == 257) && m_tables.grid.count == values - 1 && m_tables.grid.items;
  m_bandCount = usable ? m_tables.grid.count : 0;
  m_nextBand = 0;
  // This single run is complete in itself, since nextBandRun yields nothing while the band count
  // is 0.
  if (m_bandCount == 0) {
    m_position = 0;
    m_end = queryObjectCount();
    m_runStart = 0;
    return;
  }
  m_firstBand = query::bandOf(m_window.y0, m_params.extent[1], m_params.extent[3], m_bandCount);
  m_lastBand = query::bandOf(m_window.y1, m_params.extent[1], m_params.extent[3], m_bandCount);
}

bool CDataCellBcm::nextBandRun() {
  query::GridRun run;
  if (m_bandCount == 0 || !query::nextGridRun(query::tableOf(m_tables.grid), m_nextBand, m_lastBand, m_firstBand,
                                              queryObjectCount(), &run)) {
    m_nextBand = m_lastBand + 1;
    return false;
  }
  m_runBand = run.row;
  m_runStart = run.first;
  m_position = run.position;
  m_end = run.end;
  // The next search starts after the row this run came from, so no row is taken twice.
  m_nextBand = run.row + 1;
  return true;
}

// The window is tested before the scale, so an object right of the window is reported as such even
// if its scale would also rule it out. The band walk needs that answer to jump.
CDataCellBcm::QueryTest CDataCellBcm::testObject(std::uint32_t index, bool windowTest) {
  query::ObjectRecord record;
  if (!object(index, &record)) return QueryTest::kFail;
  if (windowTest) {
    // Points are compared by coordinate and never report right of the window, so they cause no
    // jump.
    if (record.kind == query::kKindPoint || record.kind == query::kKindInlinePoint) {
      CellPoint point;
      if (GetObjectInfo(index, nullptr, &point, nullptr, nullptr, nullptr) != kClassPoint || point.x < m_window.x0 ||
          point.x > m_window.x1 || point.y < m_window.y0 || point.y > m_window.y1)
        return QueryTest::kFail;
    } else if (!objectBox(index, record)) {
      return QueryTest::kFail;
    } else if (!bcmBoxMeets(m_box, m_window)) {
      return m_box.x0 > m_window.x1 ? QueryTest::kRightOfWindow : QueryTest::kFail;
    }
  }
  if (m_queryScale != -1 && !query::passesScale(query::tableOf(m_tables.attributes), record.attributes,
                                                static_cast<std::uint32_t>(m_queryScale), true))
    return QueryTest::kFail;
  return QueryTest::kPass;
}

std::int32_t CDataCellBcm::nextBandObject() {
  do {
    while (m_position < m_end) {
      const std::uint32_t index = m_position++;
      const QueryTest test = testObject(index, true);
      if (test == QueryTest::kPass) return static_cast<std::int32_t>(index);
      // Only 257-value rows with a usable grid allow the jump; other walks go on object by object.
      if (test == QueryTest::kRightOfWindow && m_jump && m_bandCount > 0) {
        // The rest of the row's objects that end in this row lie right of
        // the window too: go on past them.
        const std::uint64_t past =
            std::uint64_t(m_runStart) + query::gridValue(query::tableOf(m_tables.grid), m_runBand, m_runBand + 1);
        // With a run start of 500 and a grid value of 30, the walk moves from 505 to 530, or to
        // the run's end if that is lower. The check keeps it from stepping back and returning
        // objects again.
        if (past > m_position) m_position = static_cast<std::uint32_t>(std::min<std::uint64_t>(past, m_end));
      }
    }
  } while (nextBandRun());
  // Later calls keep returning -1 until a new window is set.
  m_walk = WalkKind::kNone;
  return -1;
}

std::int32_t CDataCellBcm::nextListObject() {
  const std::uint32_t objects = queryObjectCount();
  while (m_position < m_end) {
    const std::uint8_t* entry = query::tableOf(m_tables.overview).item(m_position++);
    // Entries are 3-byte little-endian object indexes: 05 01 00 is 261. An unreadable entry takes
    // the object count as its index and so ends the walk below.
    const std::uint32_t index = entry ? static_cast<std::uint32_t>(platform::bytes::loadLe(entry, 3)) : objects;
    // An index out of range ends the whole list; it is not just skipped.
    if (index >= objects) break;
    if (testObject(index, true) == QueryTest::kPass) return static_cast<std::int32_t>(index);
  }
  m_walk = WalkKind::kNone;
  return -1;
}

std::int32_t CDataCellBcm::nextRangeObject() {
  while (m_position < m_end) {
    const std::uint32_t index = m_position++;
    if (testObject(index, true) == QueryTest::kPass) return static_cast<std::int32_t>(index);
  }
  m_walk = WalkKind::kNone;
  return -1;
}

// The window's groups row by row; the group choice stands for the window test.
std::int32_t CDataCellBcm::nextGroupObject() {
  for (;;) {
    while (m_position < m_end) {
      const std::uint32_t index = m_position++;
      if (testObject(index, false) != QueryTest::kPass) continue;
      ++m_walkCounter;
      return static_cast<std::int32_t>(index);
    }
    if (m_groupRow > m_rows[1]) break;
    // With 10 columns, row 2 and column 3 name group 23.
    const std::uint32_t group = m_groupRow * static_cast<std::uint32_t>(m_groupGrid[0]) + m_groupColumn;
    // The step to the next group comes before the record is read, so the skips below cannot loop
    // on the same group.
    if (++m_groupColumn > m_columns[1]) {
      m_groupColumn = m_columns[0];
      ++m_groupRow;
    }
    BcmGroup record;
    if (!readGroup(m_tables.groups, group, &record) || isEmptyGroup(record)) continue;
    const std::uint32_t first = record.ranges[kRangeObjects][0], count = record.ranges[kRangeObjects][1];
    if (first >= m_tables.objects.count) continue;
    m_position = first;
    // The range is cut to the whole object table, not to queryObjectCount, so groups may also name
    // records past the declared count.
    m_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(first) + count, m_tables.objects.count));
  }
  m_walk = WalkKind::kNone;
  return -1;
}

// Returns the next matching object index, or -1 when the walk is done. The first call after a
// window change chooses the kind of walk.
std::int32_t CDataCellBcm::NextSelected() {
  if (!m_walkPrepared) prepareWalk();
  switch (m_walk) {
    case WalkKind::kBands: return nextBandObject();
    case WalkKind::kList: return nextListObject();
    case WalkKind::kExtra: return nextRangeObject();
    case WalkKind::kGroups: return nextGroupObject();
    case WalkKind::kNone: break;
  }
  return -1;
}

}  // namespace kwlib::maptool
