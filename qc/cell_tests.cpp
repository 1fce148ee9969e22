// "Qnm loading and content iteration testing": every cell of the catalogue
// loaded, its edges and objects walked; the InfRouter cell with the stricter
// point tests of the road graph.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win/parallel_jobs.h"
#include "kwlib/geometry/geometry.h"
#include "kwlib/map/map_records.h"
#include "kwlib/text/text.h"
#include "kwlib/map/map_tables.h"
#include "qc/cursor_cell.h"
#include "qc/member_reads.h"
#include "qc/sections.h"

namespace qc {
namespace {

namespace catalog = kwlib::catalog;
using kwlib::cell::CellBox;
using kwlib::cell::CellPoint;

// How often objects use each edge. A use count saturates instead of wrapping,
// so an edge used 255 times or more is never taken for a widow.
class EdgeUses {
 public:
  explicit EdgeUses(std::uint32_t edgeCount) : m_uses(edgeCount, 0) {}
  void exists(std::uint32_t edge) { m_uses[edge] = 1; }
  void use(std::uint32_t edge) {
    if (m_uses[edge] < 0xFF) ++m_uses[edge];
  }
  bool widow(std::uint32_t edge) const { return m_uses[edge] < 2; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(m_uses.size()); }

 private:
  std::vector<std::uint8_t> m_uses;
};

struct Frame {
  std::int32_t x1, y1, x2, y2;
};

Frame maskedFrame(const CellBox& box, std::int32_t mask) {
  return {box.x0 & mask, box.y0 & mask, box.x1 & mask, box.y1 & mask};
}
bool outside(const Frame& inner, const Frame& outer) {
  return inner.x1 < outer.x1 || inner.x2 > outer.x2 || inner.y1 < outer.y1 || inner.y2 > outer.y2;
}

enum class CellKind { kOrdinary, kInfRouter };

// One cell's walk; file names go into the report converted once.
class CellWalk {
 public:
  CellWalk(TestContext& context, CursorCell& cell)
      : m_context(context),
        m_cursor(cell.cursor()),
        m_cell(cell.cell()),
        m_params(cell.params()),
        m_file(TestContext::nameToWide(context.currentFile)),
        m_frame(maskedFrame({m_params.extent[0], m_params.extent[1], m_params.extent[2], m_params.extent[3]},
                            m_params.mask)),
        m_edgeCount(static_cast<std::uint32_t>(std::max(m_params.edgeCount, 0))),
        m_uses(m_edgeCount) {}

  void checkEdges();
  void checkObjects(CellKind kind);
  void listWidows();

 private:
  int pathKind(const CellObjectIter& object, std::uint32_t* paths);
  bool selectPath(CellObjectIter& object, std::uint32_t path);
  void TestObjectGeometry(CellObjectIter& object);
  void TestRouterObjectGeometry(CellObjectIter& object);
  void TestObjectAttributes(const CellObjectIter& object);
  void routerPoints(std::uint32_t object, std::uint32_t edge, std::uint32_t count, const CellPoint* points);
  double closenessRatio() const;

  TestContext& m_context;
  CellCursor& m_cursor;
  KwDataCell& m_cell;
  const CellParams& m_params;
  std::u16string m_file;
  Frame m_frame;
  std::uint32_t m_edgeCount;
  EdgeUses m_uses;
  std::vector<IntPoint> m_ring;
};

// 2 (line) or 3 (area), or 0 for a point or an object whose geometry cannot
// be read (reported).
int CellWalk::pathKind(const CellObjectIter& object, std::uint32_t* paths) {
  std::int32_t kind = 0;
  wb::CellObjectIter_GetInfo(&object, &kind, paths, nullptr, nullptr);
  if (kind == 2 || kind == 3) return kind;
  if (kind != 1)
    m_context.line(u"\t\tError! In file '%s' GetMetricInfo failed for object %d\r\n", m_file.c_str(), object.object);
  return 0;
}

bool CellWalk::selectPath(CellObjectIter& object, std::uint32_t path) {
  if (wb::CellObjectIter_SelectPart(&object, path, nullptr, nullptr)) return true;
  m_context.line(u"\t\tError! In file '%s' the problem with edges enumeration in object %d\r\n", m_file.c_str(),
                 object.object);
  return false;
}

void CellWalk::checkEdges() {
  for (std::uint32_t j = 1; j < m_edgeCount; ++j) {
    m_uses.exists(j);
    CellBox box;
    std::uint32_t count = 0;
    const CellPoint* points = nullptr;
    if (!m_cell.GetEdge(j, &box, &count, &points, nullptr)) {
      m_context.line(u"\t\tError! File '%s' has incorrect edge. Index '%d'\r\n", m_file.c_str(), j);
      continue;
    }
    if (outside(maskedFrame(box, m_params.mask), m_frame))
      m_context.line(u"\t\tWarning! In file '%s' the edges %d has has wrong frame\r\n", m_file.c_str(), j);
    if (count < 2) m_context.line(u"\t\tError! In file '%s' the edges %d has %d points\r\n", m_file.c_str(), j, count);
  }
}

void CellWalk::checkObjects(CellKind kind) {
  std::int32_t index = -1;
  CellObjectIter object;
  while (wb::CellCursor_NextObject(&m_cursor, &index, &object)) {
    if (kind == CellKind::kInfRouter) {
      const CellBox* box = nullptr;
      if (wb::CellObjectIter_GetInfo(&object, nullptr, nullptr, nullptr, &box) && box &&
          outside({box->x0, box->y0, box->x1, box->y1}, m_frame))
        m_context.line(u"\t\tWarning! In file '%s' the object %d has wrong frame\r\n", m_file.c_str(), index);
      TestRouterObjectGeometry(object);
    } else {
      TestObjectGeometry(object);
    }
    TestObjectAttributes(object);
  }
}

// Lines and areas: every path's edges exist and have points; areas' outer
// rings run counter-clockwise, their holes clockwise.
void CellWalk::TestObjectGeometry(CellObjectIter& object) {
  std::uint32_t paths = 0;
  const int kind = pathKind(object, &paths);
  if (kind == 0) return;
  for (std::uint32_t p = 0; p < paths; ++p) {
    if (!selectPath(object, p)) continue;
    m_ring.clear();
    std::uint32_t counter = 0, edge = 0, flags = 0, count = 0, edges = 0, firstEdge = 0;
    const CellPoint* points = nullptr;
    CellBox box;
    while (wb::CellObjectIter_NextPart(&object, &counter, &edge, &flags, &box, &count, &points, nullptr)) {
      if (edges++ == 0) firstEdge = edge;
      if (edge >= m_edgeCount) {
        m_context.line(u"\t\tError! In file '%s' the edges %d in %d object is out of range\r\n", m_file.c_str(), edge,
                       object.object);
        continue;
      }
      m_uses.use(edge);
      if (count < 2)
        m_context.line(u"\t\tError! In file '%s' the edges %d in %d object has %d points\r\n", m_file.c_str(), edge,
                       object.object, count);
      if (kind != 3) continue;
      const bool reversed = (flags & wb::kRunReversed) != 0;
      for (std::uint32_t i = 0; i < count; ++i) {
        const CellPoint& point = points[reversed ? count - 1 - i : i];
        m_ring.push_back({point.x, point.y});
      }
    }
    if (kind != 3) continue;
    const int expected = p == 0 ? 0 : 1;
    if (RingOrientation(static_cast<std::uint32_t>(m_ring.size()), m_ring.data()) == expected) continue;
    const IntPoint first = m_ring.empty() ? IntPoint{} : m_ring.front();
    m_context.line(u"\t\tError! In file '%s' the path number=%d in object=%d has wrong direction. Edges number=%d. "
                   u"First endge index=%d. Points number=%d. First point x=%d y=%d\r\n",
                   m_file.c_str(), p, object.object, edges, firstEdge, static_cast<int>(m_ring.size()), first.x,
                   first.y);
  }
}

// The closeness ratio turns coordinate differences into metres; 0 when the
// cell gives no dots per metre.
double CellWalk::closenessRatio() const { return metresPerUnit(m_params); }

void CellWalk::routerPoints(std::uint32_t object, std::uint32_t edge, std::uint32_t count, const CellPoint* points) {
  const double ratio = closenessRatio();
  for (std::uint32_t i = 1; i < count; ++i) {
    const std::int64_t d = std::llabs(std::int64_t{points[i].x} - points[i - 1].x) +
                           std::llabs(std::int64_t{points[i].y} - points[i - 1].y);
    if (d == 0) {
      m_context.line(u"\t\tError! In file '%s' the object %d has the edges %d (index %d) with too equal points "
                     u"(point index %d)\r\n",
                     m_file.c_str(), object, edge, edge, i);
    } else if (ratio > 0 && static_cast<double>(d) * ratio < 3) {
      m_context.line(u"\t\tError! In file '%s' the object %d has the edges %d (index %d) with too close points "
                     u"(point index %d)\r\n",
                     m_file.c_str(), object, edge, edge, i);
    }
  }
}

// The road graph: lines need 2 points an edge, areas 4, and consecutive
// points must be at least 3 m apart (measured along the axes).
void CellWalk::TestRouterObjectGeometry(CellObjectIter& object) {
  std::uint32_t paths = 0;
  const int kind = pathKind(object, &paths);
  if (kind == 0) return;
  const std::uint32_t minimum = kind == 3 ? 4 : 2;
  for (std::uint32_t p = 0; p < paths; ++p) {
    if (!selectPath(object, p)) continue;
    std::uint32_t counter = 0, edge = 0, flags = 0, count = 0;
    const CellPoint* points = nullptr;
    CellBox box;
    while (wb::CellObjectIter_NextPart(&object, &counter, &edge, &flags, &box, &count, &points, nullptr)) {
      if (edge >= m_edgeCount) {
        m_context.line(u"\t\tError! In file '%s' the edges %d in %d object is out of range\r\n", m_file.c_str(), edge,
                       object.object);
        continue;
      }
      m_uses.use(edge);
      if (count < minimum)
        m_context.line(u"\t\tError! In file '%s' the edges %d in %d object has %d points\r\n", m_file.c_str(), edge,
                       object.object, count);
      if (count >= 2) routerPoints(object.object, edge, count, points);
    }
  }
}

void CellWalk::TestObjectAttributes(const CellObjectIter& object) {
  std::uint32_t count = 0;
  const kwlib::cell::AttributeItem* items = nullptr;
  if (!wb::CellObjectIter_GetAttributes(&object, nullptr, &count, &items)) {
    m_context.line(u"\t\tError! In file '%s' the problem with attributes in object %d\r\n", m_file.c_str(),
                   object.object);
    return;
  }
  const std::size_t stored = items ? std::min<std::size_t>(count, m_cursor.work.size()) : 0;
  for (std::size_t i = 0; i < stored; ++i) {
    switch (items[i].kind) {
      case kwlib::cell::kAttributeInteger:
      case kwlib::cell::kAttributeWord:
      case kwlib::cell::kAttributeNumber:
      case kwlib::cell::kAttributeCounted:
        break;
      case kwlib::cell::kAttributeText:
        if (!items[i].text)
          m_context.line(u"\t\tError! In file '%s' the object %d there is an empty string attribute\r\n",
                         m_file.c_str(), object.object);
        break;
      default:
        m_context.line(u"\t\tError! In file '%s' the object %d there is an anknown type attribute\r\n",
                       m_file.c_str(), object.object);
    }
  }
}

void CellWalk::listWidows() {
  std::vector<std::uint32_t> widows;
  for (std::uint32_t j = 1; j < m_uses.size(); ++j)
    if (m_uses.widow(j)) widows.push_back(j);
  if (widows.empty()) return;
  m_context.line(u"\r\n\t\twarning! File '%s' has widow edges. Indexes:\r\n", m_file.c_str());
  m_context.append(u"\t\t");
  m_context.appendNumberList(widows);
  m_context.append(u"\r\n\r\n");
}

void walkCell(TestContext& context, CursorCell& cell, bool router) {
  CellWalk walk(context, cell);
  walk.checkEdges();
  walk.checkObjects(router ? CellKind::kInfRouter : CellKind::kOrdinary);
  walk.listWidows();
}

// A cell walked beside the others: its lines and its object and edge counts,
// and for the InfRouter cell the InfRouter statistics' lines when they were
// worked out beside.
struct WalkedCell {
  bool done = false;
  std::u16string lines;
  std::int32_t objectCount = -1, edgeCount = -1;
  std::optional<std::u16string> statistics;
};

// The InfRouter's statistics on a thread of their own, reading the cell the
// walk reads meanwhile (each through a cursor of its own), so that the large
// cell is opened once for both; none when no thread starts.
std::future<std::u16string> statisticsBeside(CursorCell& view, const std::string& name) {
  try {
    return std::async(std::launch::async, [&view, name] { return InfRouterStatistics(view, name, true); });
  } catch (const std::system_error&) {
    return {};
  }
}

// The cell opened on its own from the bytes the member reads hand over and
// walked into lines of its own; not done when they hand none or the bytes
// are no cell. mainRouter names the main InfRouter, when the statistics are
// to be worked out on this cell.
WalkedCell walkFromBytes(MemberReads& reads, const std::string& member, bool router, const char* mainRouter) {
  std::shared_ptr<const MemberBytes> bytes = reads.take(member);
  CursorCell cell(nullptr);
  if (!bytes || cell.open(bytes->bytes()) != CursorCell::Result::kLoaded) return {};
  bytes.reset();  // the cell holds what it needs
  CursorCell view(nullptr);
  view.share(cell);
  std::future<std::u16string> statistics;  // ends before the cell
  if (router && mainRouter && reads.sameMember(member, mainRouter)) statistics = statisticsBeside(view, mainRouter);
  TestContext lines("");
  lines.currentFile = member;
  walkCell(lines, cell, router);
  WalkedCell walked{true, lines.reportText(), cell.params().objectCount, cell.params().edgeCount, {}};
  if (statistics.valid()) walked.statistics = statistics.get();
  return walked;
}

// Walking the cells is the cell section's work, cell by cell independent:
// the cells the member reads hand over are walked on a few threads, each into
// lines of its own that the section then takes in the catalogue's order.
// The additional InfRouter, no cell of the catalogue's, has its statistics
// worked out as the last job (context.routerStatistics), once the large
// cells are under way.
std::vector<WalkedCell> walkBeside(TestContext& context, const std::vector<std::string>& members,
                                   std::int32_t routerCell) {
  std::vector<WalkedCell> walked;
  if (!context.memberReads) return walked;
  walked.resize(members.size());
  MemberReads& reads = *context.memberReads;
  const char* mainRouter = InfRouterName(context, true);
  const char* additionalRouter = InfRouterName(context, false);
  ParallelJobs_Run(members.size() + 1, ParallelJobs_Threads(), [&](std::size_t c) {
    try {
      if (c < members.size())
        walked[c] = walkFromBytes(reads, members[c], static_cast<std::int32_t>(c) == routerCell, mainRouter);
      else if (additionalRouter)
        context.routerStatistics[1] = InfRouterStatistics(reads, additionalRouter, false);
    } catch (const std::bad_alloc&) {
      // Walked (or worked out) in its turn by the section.
      if (c < members.size()) walked[c] = {};
    }
  });
  return walked;
}

}  // namespace

std::vector<std::string> CellMembers(const TestContext& context) {
  const catalog::MapTables& tables = context.map()->tables();
  std::vector<std::string> members;
  for (std::uint32_t c = 0; c < tables.cells.count; ++c) {
    catalog::QnmCell record;
    const char* name = catalog::readCell(tables.cells, c, &record) ? catalog::textAt(tables, record.name) : nullptr;
    if (!name) break;
    members.push_back(memberNameOfCell(context, name));
  }
  return members;
}

bool TestCells(TestContext& context, std::int32_t* routerObjects, std::int32_t* routerEdges) {
  *routerObjects = -1;
  *routerEdges = -1;
  const std::uint32_t cellCount = context.map()->tables().cells.count;
  const std::int32_t routerCell = context.numberRecord(kRecInfRouterCell, -1);
  const std::vector<std::string> members = CellMembers(context);  // as far as the cell names resolve
  context.routerStatistics = {};
  std::vector<WalkedCell> walked = walkBeside(context, members, routerCell);
  for (std::uint32_t c = 0; c < cellCount; ++c) {
    if (c >= members.size()) return false;
    const bool router = static_cast<std::int32_t>(c) == routerCell;
    if (c < walked.size() && walked[c].done) {
      context.append(walked[c].lines);
      if (router) {
        *routerObjects = walked[c].objectCount;
        *routerEdges = walked[c].edgeCount;
        context.routerStatistics[0] = std::move(walked[c].statistics);
      }
      continue;
    }
    // A cell not walked beside is read by the map's reader, which then
    // reports it as it finds it.
    context.currentFile = members[c];
    const std::u16string file = TestContext::nameToWide(context.currentFile);
    CursorCell cell(context.map());
    if (!reportLoad(context, cell.load(context.currentFile.c_str()), file)) continue;
    if (router) {
      *routerObjects = cell.params().objectCount;
      *routerEdges = cell.params().edgeCount;
    }
    walkCell(context, cell, router);
  }
  return true;
}

}  // namespace qc
