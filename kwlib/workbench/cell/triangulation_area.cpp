/*
 * Hands out edge and triangle records from blocks and takes them back through free lists threaded
 * through the records themselves. New records come from a free list first and from the newest
 * block otherwise, and blocks are released only with the area. Also finds where a point lies
 * relative to a triangle.
 */
#include "kwlib/workbench/cell/triangulation_area.h"

namespace kwlib::workbench {
namespace {

constexpr std::uint16_t kAreaPointSize = 8;   // two i32
constexpr std::uint16_t kAreaRecordSize = 4;  // one u32 per record

// A record from the free list, or the next unused one of the newest block
// (a new block of 1024 when it is full).
template <class Record, class Blocks>
Record* takeAreaRecord(Blocks& blocks, Record*& freeList) {
  if (freeList) {
    Record* record = freeList;
    // The link is read before the record is reset, which wipes it.
    freeList = record->nextFree;
    *record = Record{};
    return record;
  }
  if (blocks.empty() || blocks.back().used == kTrianglePoolBlock) {
    blocks.emplace_back();
    // Records sit in their own allocation, so pointers to them stay valid when the block list
    // grows.
    blocks.back().records = std::make_unique<Record[]>(kTrianglePoolBlock);
  }
  return &blocks.back().records[blocks.back().used++];
}

}  // namespace

int locatePointInTriangle(exact::Point a, exact::Point b, exact::Point c, exact::Point p) {
  const exact::Point lines[3][2] = {{b, c}, {c, a}, {a, b}};
  // With p on a -> b and left of the other two lines, 0x77 - 4 * 0x10 gives 0x37.
  int code = 0x77;
  for (int i = 0; i < 3; ++i) {
    const int side = exact::orientPoint(lines[i][0], lines[i][1], p);
    if (side < 0)
      code -= (1 << i) * 0x11;
    else if (side == 0)
      code -= (1 << i) * 0x10;
  }
  return code;
}

TriangulationArea::TriangulationArea() {
  cArray_Init(&m_points, kAreaPointSize, kTriangleArrayStep);
  cArray_Init(&m_records, kAreaRecordSize, kTriangleArrayStep);
}

TriangulationArea::~TriangulationArea() {
  cArray_Free(&m_points);
  cArray_Free(&m_records);
}

TriangleEdge* TriangulationArea::NewEdge() { return takeAreaRecord(m_edgeBlocks, m_freeEdges); }

TriangleRecord* TriangulationArea::NewTriangle() { return takeAreaRecord(m_triangleBlocks, m_freeTriangles); }

void TriangulationArea::DeleteTriangle(TriangleRecord* triangle) {
  if (!triangle) return;
  for (TriangleEdge*& edge : triangle->edges) {
    if (!edge) continue;
    edge->nextFree = m_freeEdges;
    m_freeEdges = edge;
    edge = nullptr;
  }
  for (TriangleRecord*& neighbour : triangle->neighbours) {
    if (!neighbour) continue;
    for (TriangleRecord*& back : neighbour->neighbours)
      if (back == triangle) back = nullptr;
    neighbour = nullptr;
  }
  triangle->nextFree = m_freeTriangles;
  m_freeTriangles = triangle;
}

std::uint8_t* TriangulationArea::Scratch() {
  // Zeroed only when made; later calls see what earlier users left.
  if (!m_scratch) m_scratch = std::make_unique<std::uint8_t[]>(kTriangleScratchBytes);
  return m_scratch.get();
}

}  // namespace kwlib::workbench
