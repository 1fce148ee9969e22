#pragma once
// Small value types shared by the whole chart engine: integer chart points,
// inclusive extents, element references, element kinds and status codes.

#include <cstdint>

// An integer chart point, x then y. 0x80000000 in a component marks "no point".
struct _xy_ {
  std::int32_t x;
  std::int32_t y;
};

inline constexpr std::int32_t kChNullCoord = INT32_MIN;
inline constexpr _xy_ kChNullPoint{kChNullCoord, kChNullCoord};

inline constexpr bool operator==(const _xy_& a, const _xy_& b) { return a.x == b.x && a.y == b.y; }

// A bounding box whose four bounds are all inclusive (edge and line boxes,
// extents of point and reference lists).
struct ChExtent {
  std::int32_t xmin;
  std::int32_t ymin;
  std::int32_t xmax;
  std::int32_t ymax;
};

inline constexpr bool operator==(const ChExtent& a, const ChExtent& b) {
  return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}

// Element reference: element index in the upper 24 bits, kind and usage bits
// in the low byte.
using ChElementRef = std::uint32_t;

// Kind bits of the low byte.
inline constexpr std::uint32_t kChKindNode = 1;
inline constexpr std::uint32_t kChKindEdge = 2;
inline constexpr std::uint32_t kChKindLine = 4;
inline constexpr std::uint32_t kChKindArea = 8;
// With an edge: 0x10 a connected edge, 0x20 a 3D point set. Inside the
// reference lists of lines and areas 0x10 means the edge is traversed from
// end to begin.
inline constexpr std::uint32_t kChRefConnected = 0x10;
inline constexpr std::uint32_t kChRefReversed = 0x10;
inline constexpr std::uint32_t kChRef3D = 0x20;
inline constexpr std::uint32_t kChKindConnectedEdge = kChKindEdge | kChRefConnected;  // 18
inline constexpr std::uint32_t kChKind3DEdge = kChKindEdge | kChRef3D;                 // 34

// The highest index an element reference can carry.
inline constexpr std::int32_t kChMaxElementIndex = 0xFFFFFF;

inline constexpr std::int32_t chRefIndex(ChElementRef ref) { return static_cast<std::int32_t>(ref >> 8); }
inline constexpr std::uint32_t chRefBits(ChElementRef ref) { return ref & 0xFFu; }
inline constexpr ChElementRef chMakeRef(std::int32_t index, std::uint32_t bits) {
  return (static_cast<std::uint32_t>(index) << 8) | (bits & 0xFFu);
}

// Status codes of the element operations.
enum ChStatus : int {
  CH_OK = 0,
  CH_NO_MEMORY = 1,      // out of memory or a capacity limit reached
  CH_BAD_TABLES = 3,     // identifier/attribute tables missing, or unknown form
  CH_IN_USE = 4,         // element still has users
  CH_BAD_INDEX = 5,      // index not above 0, not below count, or element dead
  CH_WRONG_KIND = 6,     // wrong element kind for the operation
  CH_EMPTY_LIST = 8,     // an empty list where one is required
  CH_OUTSIDE = 11,       // point outside the chart extent
  CH_ABSENT = 12,        // entry absent
  CH_UNSTORABLE = 13,    // an element the stored chart form cannot represent
};

// 1 when either coordinate is the null mark, else 0.
int ch_IsNullPoint(_xy_ point);
