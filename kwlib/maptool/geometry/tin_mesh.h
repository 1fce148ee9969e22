#pragma once
// TinMesh: a constrained Delaunay triangulation of points with signed 32-bit
// integer coordinates, each carrying a height and a caller's 32-bit value.
// Every geometric decision is an exact integer decision; floating point only
// places the crossing point of two constraint segments. Coordinates grow
// upwards in y and every triangle is stored clockwise in that frame.
//
// Edge i of a triangle is the edge opposite corner i; it runs from corner i+1
// to corner i+2 (indexes mod 3). Records live in pools owned by the mesh and
// stay valid until the mesh is destroyed; a failed pool block allocation throws
// kwgeom::ResultError with kwgeom::kResultOutOfMemory.

#include <bit>
#include <cstdint>
#include <vector>

#include "kwlib/maptool/geometry/detail/record_pool.h"

struct TinTriangle;

struct TinVertex {
  TinVertex* next = nullptr;  // links in the mesh's vertex list (free list while released)
  TinVertex* prev = nullptr;
  std::int32_t x = 0;
  std::int32_t y = 0;
  float z = 0;                       // height; the bit pattern kTinNoHeightBits means none
  TinTriangle* triangle = nullptr;   // one triangle that has this vertex as a corner
  std::int32_t value = 0;            // the caller's value (-1 for the four frame corners)
  std::uint32_t mark = 0;            // bit 0 set by the region flood
  std::uint32_t label = 0;           // kTinLabel...
  std::int32_t useCount = 0;         // triangles that have this vertex as a corner
};

struct TinTriangle {
  TinTriangle* next = nullptr;  // links in the mesh's triangle list (free list while released)
  TinTriangle* prev = nullptr;
  TinVertex* c[3] = {};         // corners, clockwise
  TinTriangle* t[3] = {};       // neighbour across edge i, null on the frame
  std::uint8_t e[3] = {};       // edge bytes (kTinEdge...)
  std::uint8_t flags = 0;       // kTinWaitingEdges and kTinOnStack; during a flood visited and boundary bits
};

// Heights: a NaN with this bit pattern stands for "no height".
inline constexpr std::uint32_t kTinNoHeightBits = 0x7FFFFFFF;
inline float Tin_NoHeight() { return std::bit_cast<float>(kTinNoHeightBits); }
inline bool Tin_HasHeight(float z) { return std::bit_cast<std::uint32_t>(z) != kTinNoHeightBits; }

// Edge byte: bits 0-1 the index the same edge has in the neighbour; bit 7 the
// edge is a constraint (never flipped); bit 6 (with bit 7) set in the triangle
// whose corner order runs the edge in the direction the constraint was
// inserted; bits 2-5 travel with bit 7 when a constrained edge is split.
inline constexpr std::uint8_t kTinEdgeIndexMask = 0x03;
inline constexpr std::uint8_t kTinEdgeForward = 0x40;
inline constexpr std::uint8_t kTinEdgeConstraint = 0x80;

// Triangle flag bits outside a flood: edges waiting for the Delaunay test and
// the on-stack mark. During a flood the same bits mean boundary edges and visited.
inline constexpr std::uint8_t kTinWaitingEdges = 0x07;
inline constexpr std::uint8_t kTinOnStack = 0x08;
inline constexpr std::uint8_t kTinVisited = 0x08;

// Vertex labels.
inline constexpr std::uint32_t kTinLabelPlain = 0;
inline constexpr std::uint32_t kTinLabelRightOfConstraint = 1;
inline constexpr std::uint32_t kTinLabelLeftOfConstraint = 2;
inline constexpr std::uint32_t kTinLabelOnConstraint = 3;

// Location codes of Tin_Locate: on corner i (0-2), strictly inside edge i (3-5), inside.
inline constexpr int kTinOnCorner0 = 0;
inline constexpr int kTinOnEdge0 = 3;
inline constexpr int kTinInside = 6;

// Arithmetic tiers, narrowest first. A tier serves every frame whose width and
// height stay below its bound (32-bit: 0x8000; 64-bit: 2^31; exact: any).
enum class TinTier : std::uint8_t { Bits32, Bits64, Exact };

inline constexpr std::uint32_t kTinWalkLimit = 100000;
inline constexpr std::uint32_t kTinGridInitialCells = 65536;
inline constexpr int kTinTestStackSize = 16;

namespace kwgeom::detail {
struct TinPredicates;
}

struct TinMesh {
  // The frame.
  std::int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;

  // Vertex grid: 2^level cells per side, cell (column c, row r) at c + r * 2^level.
  struct Grid {
    std::int64_t cellWidth = 1;
    std::int64_t cellHeight = 1;
    std::uint64_t growthThreshold = 3;
    std::uint32_t level = 0;
    std::uint32_t cellsPerSide = 1;
    std::uint64_t vertexCount = 0;
    std::vector<TinVertex*> cells;
  } grid;

  kwgeom::detail::RecordPool<TinVertex> vertexPool;
  kwgeom::detail::RecordPool<TinTriangle> trianglePool;
  TinVertex* firstVertex = nullptr;
  TinVertex* lastVertex = nullptr;
  std::uint32_t vertexCount = 0;
  TinTriangle* firstTriangle = nullptr;
  TinTriangle* lastTriangle = nullptr;
  std::uint32_t triangleCount = 0;

  // When set, every inserted point is followed by the Delaunay restoration.
  bool delaunay = true;
  TinTier tier = TinTier::Bits64;
  const kwgeom::detail::TinPredicates* predicates = nullptr;
  // Constraints that could not run exactly along their segments since the
  // last reset: a crossing of two constraints at a point off the integer grid
  // bends one or both through the rounded crossing.
  std::uint32_t bentConstraints = 0;
  // Location gives up after this many triangle evaluations.
  std::uint32_t walkLimit = kTinWalkLimit;

  // Delaunay test stacks: each holds at most kTinTestStackSize triangles; an
  // overflowing triangle starts a fresh stack that is worked off first.
  struct TestStack {
    TinTriangle* items[kTinTestStackSize] = {};
    int size = 0;
  };
  std::vector<TestStack> testStacks;
};

void Tin_Init(TinMesh* mesh);
// Releases every triangle and vertex into the free lists; blocks are kept. The
// mesh answers no location until the next Tin_Reset.
void Tin_Clear(TinMesh* mesh);
// Clears, stores the frame, creates the four frame corners (height z, value -1)
// and two triangles, and chooses the arithmetic tier.
void Tin_Reset(TinMesh* mesh, std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax, float z);
// The triangle holding (x, y) and the location code, or null: outside the frame
// (its edges count as inside), a walk beyond the walk limit, a degenerate triangle.
TinTriangle* Tin_Locate(TinMesh* mesh, std::int32_t x, std::int32_t y, int* outLocation);
// Inserts a point; on an existing vertex only its height and value change.
TinVertex* Tin_InsertPoint(TinMesh* mesh, std::int32_t x, std::int32_t y, float z, std::int32_t value);
// Inserts (x, y) and a constraint from `from` to it; the vertex at (x, y) or null.
TinVertex* Tin_InsertSegment(TinMesh* mesh, std::int32_t x, std::int32_t y, float z, std::int32_t value,
                             TinVertex* from);
// Replaces edge `edge` of the triangle by the other diagonal of the
// quadrilateral it forms with its neighbour; false on the frame. Convexity is
// the caller's concern.
bool Tin_FlipEdge(TinTriangle* triangle, int edge);

// Receives every triangle of a flooded region with its boundary edge bits
// (bit i: edge i is a constraint or lies on the frame).
using TinFloodSink = void (*)(void* context, TinTriangle* triangle, unsigned boundaryEdges);
inline constexpr int kTinFloodMissingVertex = -1;
inline constexpr int kTinFloodNoSuchEdge = -2;
inline constexpr int kTinFloodOpenEdge = -3;
// Floods the region on the right of a -> b (b following a in a triangle's
// corner order) up to constraints and the frame; 0 or a kTinFlood... code.
int Tin_FloodFromEdge(TinMesh* mesh, TinVertex* a, TinVertex* b, TinFloodSink sink, void* context);

// Corner index of the vertex in the triangle, or -1.
int Tin_CornerIndex(const TinTriangle* triangle, const TinVertex* vertex);
// The next triangle around corner `corner`, clockwise (across edge corner+1) or
// counter-clockwise (across edge corner+2); null at the frame. The vertex's
// index in the returned triangle goes to outCorner.
TinTriangle* Tin_TurnClockwise(const TinTriangle* triangle, int corner, int* outCorner);
TinTriangle* Tin_TurnCounterClockwise(const TinTriangle* triangle, int corner, int* outCorner);

// The tier Tin_Reset chose. Test hook: Tin_ForceTier switches to a wider tier
// (never a narrower one than the frame needs; false then).
TinTier Tin_GetTier(const TinMesh* mesh);
bool Tin_ForceTier(TinMesh* mesh, TinTier tier);
