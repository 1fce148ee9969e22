#pragma once
// The records of a topology's element table block: one per node, edge, line
// and area, their user lists, identifier/attribute and side records, the
// four kind groups and the block itself. The chart engine indexes them; code
// above it reads them through the views of element_view.h (tools/
// raw_index_sites counts the lines that do not yet).

#include <cstddef>
#include <cstdint>

#include "chart/model/chart_types.h"

struct ChNodeRecord {
  std::uint8_t flags;
  std::int32_t x;
  std::int32_t y;
};

// Vertices are 8-byte points; a 3D edge's block holds all its points first and
// then one i32 z per point (see chEdgeDepths). For a connected edge the first
// and last vertices equal the positions of its begin and end nodes.
struct ChEdgeRecord {
  std::uint16_t flags;
  ChExtent box;             // extent of the vertices, kept by the box update
  std::int32_t beginNode;   // 0 = free end
  std::int32_t endNode;
  std::int32_t vertexCount;
  _xy_* vertices;
};

// References: edge index << 8 | usage bits (0x10 traversed end to begin;
// 0x20, 0x40, 0x80 kept as given; the low four bits are 0).
struct ChLineRecord {
  std::uint16_t flags;
  ChExtent box;
  std::int32_t refCount;
  ChElementRef* refs;
};

// Ring references: with bit 2 an edge (index << 8 | 2, 0x10 reversed, 0x40 as
// given), without it a line (index << 8). Other low bits carry check findings.
struct ChAreaRecord {
  std::uint8_t flags;
  std::int32_t refCount;
  ChElementRef* refs;
};

// Users of a node, edge or line. Element users: of a node the edges that end
// there (twice for an edge whose both ends are the node); of an edge line << 8 | 4
// and area << 8 | 8 per reference; of a line plain area indices. Feature users:
// feature rows whose geometry is the element, duplicates allowed. Lists have
// exactly count entries and are freed when they become empty.
struct ChCrossRef {
  std::int32_t elementUserCount;
  std::int32_t featureUserCount;
  std::uint32_t* elementUsers;
  std::uint32_t* featureUsers;
};

struct ChAreaCrossRef {
  std::int32_t featureUserCount;
  std::uint32_t* featureUsers;
};

inline constexpr std::size_t kChElementIdSize = 10;

// Identifier and attributes of a node or edge. Identifier byte 0 is the record
// name (110 isolated node, 120 connected node, 130 edge), bytes 1-4 the record
// number (u32 little-endian), bytes 5-9 kept as given. Attribute entries are
// packed {u16 code, u16 data length, data} little-endian, sorted by code,
// codes unique.
struct ChIdAttrRecord {
  std::uint8_t id[kChElementIdSize];
  // 0 in a loaded chart (loading uses it for the stored block's compact
  // attribute bits); in the chart editor's edit chart the protected flag of
  // the element's mirror (ch_SetProtectedFlag), whose identifier bytes 0-3
  // then hold the source index.
  std::uint8_t flag;
  std::uint16_t attrCount;
  std::uint32_t attrBytes;
  std::uint8_t* attrs;
};

// Side record of a line or area: opaque to the engine, owned by its users;
// the chart editor's source index and protected flag sit at the offsets the
// identifier record gives them (bytes 0-3 and 10).
inline constexpr std::size_t kChSideRecordSize = 27;
struct ChSideRecord {
  std::uint8_t bytes[kChSideRecordSize];
};

// The node group's optional fourth table (presence 8): carried, never interpreted.
struct ChNodeExtra {
  std::uint8_t bytes[8];
};

// live: records with the live bit; count: one more than the highest slot ever
// used (starts at 1); capacity: entries allocated in every table of the group.
struct ChNodeGroup {
  std::int32_t live;
  std::int32_t count;
  std::int32_t capacity;
  ChNodeRecord* records;
  ChCrossRef* crossRefs;     // presence 1
  ChIdAttrRecord* idAttrs;   // presence 2
  ChNodeExtra* extra;        // presence 8
};

struct ChEdgeGroup {
  std::int32_t live;
  std::int32_t count;
  std::int32_t capacity;
  ChEdgeRecord* records;
  ChCrossRef* crossRefs;
  ChIdAttrRecord* idAttrs;
  _xy_* problemPoints;  // made on first use; null point = unset
};

struct ChLineGroup {
  std::int32_t live;
  std::int32_t count;
  std::int32_t capacity;
  ChLineRecord* records;
  ChCrossRef* crossRefs;
  ChSideRecord* side;
  _xy_* problemPoints;
};

struct ChAreaGroup {
  std::int32_t live;
  std::int32_t count;
  std::int32_t capacity;
  ChAreaRecord* records;
  ChAreaCrossRef* crossRefs;
  ChSideRecord* side;
  _xy_* problemPoints;
};

// The element table block of a topology (one block on its element heap).
struct ChElementTables {
  std::uint16_t layout;         // always 2
  std::uint32_t presence;       // kChHas... bits
  std::uint32_t modifications;  // raised by every change of elements, ids, attributes, users
  ChNodeGroup nodes;
  ChEdgeGroup edges;
  ChLineGroup lines;
  ChAreaGroup areas;
  std::int32_t edition;             // 0 when none is set
  std::uint16_t lastUpdate;         // number of the last applied update
  std::uint16_t formVersion;        // stored form the tables came from; 0 built in memory
  std::int32_t changeLogCount;      // < 0 armed, 0 off, n > 0 entries
  std::uint32_t* changeLog;         // entries index << 8 | kind
  std::uint32_t connectedEdgesMade; // raised by each connected edge creation
  std::uint32_t edges3DMade;        // raised when an edge becomes 3D, lowered when it stops being 3D
  // Per table (nodes, edges, lines, areas): no slot below is free, so the
  // search for a free creation slot starts there. Lowered by each deletion.
  std::int32_t freeSlotsFrom[4];
};

// Depth values of a 3D edge: they follow its vertexCount points in the same block.
inline std::int32_t* chEdgeDepths(const ChEdgeRecord& edge) {
  return reinterpret_cast<std::int32_t*>(edge.vertices + edge.vertexCount);
}
