#pragma once
// Entry and exit points of a navigation container: the ends of road parts of
// the routing cell that lie on the map's coverage boundary, where a route
// leaves the map for a neighbouring one. They are appended to a written
// ".kwnet"/".kwweb" container as its entry/exit member; for online maps the
// member table is then packed and the entry/exit data moved behind it.
//
// Entry/exit data (little-endian):
//   header, 28 bytes: 0 "PMWK", 4 u16 version 1, 6 u16 0, 8 3 x u32 0,
//                     20 u32 header size 28, 24 u32 record count
//   record, 32 bytes: 0 i32 x, 4 i32 y (geographic angles), 8 i32 route edge
//                     (negated for a part's end), 12 f32 position (0 or 1),
//                     16 u16 road type, 18 u16 0, 20 f32 0, 24 i16 point
//                     index, 26 i16 direction in degrees (-1 for none; bit 15
//                     when both ends of the part lie on the boundary), 28 u32 0

#include <cstdint>
#include <functional>
#include <vector>

#include "kwlib/files/std_file.h"
#include "kwlib/geometry/geometry.h"

class jRgNdxDataXi;

namespace kwlib::maptool {
class QnmMap;
}

namespace maptool {

inline constexpr std::uint32_t kEntryExitHeaderSize = 28;
inline constexpr std::uint32_t kEntryExitRecordSize = 32;
inline constexpr std::uint16_t kEntryExitBothEnds = 0x8000;
// Half width of a boundary band in angle units, and the narrower one of maps
// converted by a newer tool ("#convertedBy:" set).
inline constexpr std::int32_t kBandHalfWidth = 4294;
inline constexpr std::int32_t kBandHalfWidthNarrow = 2147;

struct EntryExitRecord {
  std::int32_t x = 0, y = 0;
  std::int32_t edge = 0;
  float position = 0;
  std::uint16_t roadType = 0;
  std::int16_t pointIndex = 0;
  std::uint16_t direction = 0;
};

// A closed five-point quadrilateral around one boundary segment.
struct BoundaryBand {
  IntPoint corners[5];
};

// One part of a road of the routing cell, in geographic angles.
struct RoadPart {
  std::vector<IntPoint> points;
  std::int32_t edge = 0;
  std::uint16_t roadType = 0;
};

// The bands around the consecutive segments of the boundary polyline; the
// latitude factor is 65536 / cos(reference latitude).
std::vector<BoundaryBand> EntryExit_Bands(const std::vector<IntPoint>& boundary, std::int32_t halfWidth,
                                          std::int32_t latitudeFactor);
bool InBoundaryBand(const std::vector<BoundaryBand>& bands, const IntPoint& point);
// Whether the turn data gives the directed edge (signed) any turn.
bool HasTurns(const jRgNdxDataXi& turns, std::int32_t signedEdge);
// Road types that can leave the map: 1-5, 8-13, 16-20.
bool EntryExit_IsRoadType(std::uint32_t roadType);
// The records of one road part appended to the table; convertedBy is the
// map's "#convertedBy:" value (0: repeated end points dropped, turns not
// asked); hasTurns answers for a signed edge.
void AddEntryExit(std::vector<EntryExitRecord>* records, const RoadPart& part, const std::vector<BoundaryBand>& bands,
                  std::int32_t convertedBy, const std::function<bool(std::int32_t)>& hasTurns);
// The header and records in their stored form.
std::vector<std::uint8_t> EntryExit_Bytes(const std::vector<EntryExitRecord>& records);

// Reads the container the open file holds back into the map (through a
// reader of its own, from the file the stream writes: under a safe save its
// temporary file, which keeps its temporary name), finds the road ends on
// the coverage boundary, appends them at the end of the file and points the
// entry/exit member (its number goes to *member) at them. The file stays
// open.
bool MakeEntryExits(const jRgNdxDataXi& turns, kwlib::maptool::QnmMap* map, cStdFile* file, std::uint32_t* member);
// Packs the member table (72-byte records, LZMA) over the old one and moves
// the entry/exit data right behind it; false when the packed table frees too
// little room.
bool ChangeCellTable(kwlib::maptool::QnmMap* map, cStdFile* file, std::uint32_t member);

}  // namespace maptool
