#pragma once
// Typed read views of a chart's element tables: the whole block (Elements),
// one kind's table (its slots, live elements, user lists and problem points)
// and one element's row. The code above the engine reads the tables through
// them; the records they wrap are the engine's own.
//
// A view holds pointers into the tables and reads them on every call, as a
// loop over the records does: a table view stays good while the topology
// keeps its tables, even when creations grow them; a row view, like a
// reference to a record, only until its kind's table grows. Everything is
// inline, so a walk over the live elements compiles to the loop it replaces.
//
//   chart::model::Elements elements(&chart->topology);
//   for (std::int32_t edge : elements.edges().liveIndices())
//     total += elements.edges()[edge].vertexCount();

#include <cstdint>
#include <optional>
#include <span>

#include "chart/model/detail/element_rows.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_tables.h"
#include "chart/model/topology.h"

namespace chart::model {

// ---- Rows --------------------------------------------------------------------------------------

class NodeRow {
 public:
  explicit NodeRow(const ChNodeRecord* record) : m_record(record) {}
  std::uint8_t flags() const { return m_record->flags; }
  bool isLive() const { return (m_record->flags & kChNodeLive) != 0; }
  _xy_ position() const { return {m_record->x, m_record->y}; }

 private:
  const ChNodeRecord* m_record;
};

// A connected edge runs from its begin node to its end node; a 3D edge
// (a point set) holds one depth per vertex.
class EdgeRow {
 public:
  explicit EdgeRow(const ChEdgeRecord* record) : m_record(record) {}
  std::uint16_t flags() const { return m_record->flags; }
  bool isLive() const { return (m_record->flags & kChElemLive) != 0; }
  bool isConnected() const { return (m_record->flags & kChEdgeConnected) != 0; }
  bool is3D() const { return (m_record->flags & kChEdge3D) != 0; }
  const ChExtent& box() const { return m_record->box; }
  std::int32_t beginNode() const { return m_record->beginNode; }
  std::int32_t endNode() const { return m_record->endNode; }
  std::int32_t vertexCount() const { return m_record->vertexCount; }
  std::span<const _xy_> vertices() const { return {m_record->vertices, count()}; }
  // One per vertex; only a 3D edge has them (empty for any other).
  std::span<const std::int32_t> depths() const {
    if (!is3D()) return {};
    return {chEdgeDepths(*m_record), count()};
  }

 private:
  std::size_t count() const {
    return m_record->vertices && m_record->vertexCount > 0 ? static_cast<std::size_t>(m_record->vertexCount) : 0;
  }
  const ChEdgeRecord* m_record;
};

// A line's references are edges in chain order (index << 8 | usage bits).
class LineRow {
 public:
  explicit LineRow(const ChLineRecord* record) : m_record(record) {}
  std::uint16_t flags() const { return m_record->flags; }
  bool isLive() const { return (m_record->flags & kChElemLive) != 0; }
  const ChExtent& box() const { return m_record->box; }
  std::int32_t refCount() const { return m_record->refCount; }
  std::span<const ChElementRef> refs() const { return {m_record->refs, count()}; }

 private:
  std::size_t count() const { return m_record->refs && m_record->refCount > 0 ? static_cast<std::size_t>(m_record->refCount) : 0; }
  const ChLineRecord* m_record;
};

// An area's references are its rings: edges (bit 2 set) or lines.
class AreaRow {
 public:
  explicit AreaRow(const ChAreaRecord* record) : m_record(record) {}
  std::uint8_t flags() const { return m_record->flags; }
  bool isLive() const { return (m_record->flags & kChElemLive) != 0; }
  std::int32_t refCount() const { return m_record->refCount; }
  std::span<const ChElementRef> refs() const { return {m_record->refs, count()}; }

 private:
  std::size_t count() const { return m_record->refs && m_record->refCount > 0 ? static_cast<std::size_t>(m_record->refCount) : 0; }
  const ChAreaRecord* m_record;
};

// ---- The live slots of one table -----------------------------------------------------------------

// The indices of a table's live elements, lowest first or highest first. The
// count and the records are read at each step, so the body may delete
// elements, or create them (the ascending walk then reaches the new ones).
template <class Group>
class LiveIndices {
 public:
  struct End {};
  class Iterator {
   public:
    Iterator(const Group* group, std::int32_t index, bool descending)
        : m_group(group), m_index(index), m_descending(descending) {
      skipDead();
    }
    std::int32_t operator*() const { return m_index; }
    Iterator& operator++() {
      m_index += m_descending ? -1 : 1;
      skipDead();
      return *this;
    }
    bool operator==(End) const { return m_descending ? m_index < 1 : m_index >= m_group->count; }

   private:
    // Bit 0 is the live bit of every kind's flags.
    bool live() const { return (m_group->records[m_index].flags & 1) != 0; }
    void skipDead() {
      if (m_descending) {
        if (m_index >= m_group->count) m_index = m_group->count - 1;
        while (m_index >= 1 && !live()) --m_index;
      } else {
        while (m_index < m_group->count && !live()) ++m_index;
      }
    }
    const Group* m_group;
    std::int32_t m_index;
    bool m_descending;
  };

  // Ascending from first (at least 1), or descending from the top.
  LiveIndices(const Group* group, bool descending, std::int32_t first = 1)
      : m_group(group), m_descending(descending), m_first(first < 1 ? 1 : first) {}
  Iterator begin() const { return {m_group, m_descending ? m_group->count - 1 : m_first, m_descending}; }
  End end() const { return {}; }

 private:
  const Group* m_group;
  bool m_descending;
  std::int32_t m_first;
};

// ---- One kind's table ------------------------------------------------------------------------------

// Slots run from 1 to count() - 1 (slot 0 is the zero record, index 0 means
// none); dead slots keep zero records. User lists exist only while the
// tables have them (Elements::hasUserLists); without them every list reads
// empty.
template <class Group, class Row, std::uint32_t Kind>
class KindTable {
 public:
  explicit KindTable(const Group* group) : m_group(group) {}
  // One more than the highest slot ever used; 0 for a topology without tables.
  std::int32_t count() const { return m_group->count; }
  std::int32_t live() const { return m_group->live; }
  std::int32_t capacity() const { return m_group->capacity; }
  // Whether index names a slot (live or dead) of the table.
  bool contains(std::int32_t index) const { return index >= 1 && index < m_group->count; }
  bool isLive(std::int32_t index) const { return contains(index) && (*this)[index].isLive(); }
  // The row of a slot; index must be below count().
  Row operator[](std::int32_t index) const { return Row(&m_group->records[index]); }
  // The row of a live element; nothing for a dead slot or an index outside the table.
  std::optional<Row> liveRow(std::int32_t index) const {
    if (!isLive(index)) return std::nullopt;
    return (*this)[index];
  }
  // The nearest live slot below index (index may be count(): the highest
  // live one); 0 when there is none. Slot 0 is never a candidate.
  std::int32_t previousLive(std::int32_t index) const {
    for (std::int32_t slot = (index > m_group->count ? m_group->count : index) - 1; slot >= 1; --slot)
      if ((*this)[slot].isLive()) return slot;
    return 0;
  }
  // The live elements from slot first on (1: all of them).
  LiveIndices<Group> liveIndices(std::int32_t first = 1) const { return {m_group, false, first}; }
  LiveIndices<Group> liveIndicesDescending() const { return {m_group, true}; }

  bool hasUserLists() const { return m_group->crossRefs != nullptr; }
  // Whether the table has identifier/attribute records (nodes and edges).
  bool hasIdentifiers() const {
    if constexpr (requires { m_group->idAttrs; }) {
      return m_group->idAttrs != nullptr;
    } else {
      return false;
    }
  }
  // The feature rows whose geometry the element is (duplicates kept).
  std::span<const std::uint32_t> featureUsers(std::int32_t index) const {
    if (!m_group->crossRefs || !contains(index)) return {};
    const auto& entry = m_group->crossRefs[index];
    return {entry.featureUsers, entry.featureUsers && entry.featureUserCount > 0 ? static_cast<std::size_t>(entry.featureUserCount) : 0};
  }
  // The elements that use the element: of a node the edges ending there, of
  // an edge line << 8 | 4 and area << 8 | 8 references, of a line area
  // indices. Areas have none.
  std::span<const std::uint32_t> elementUsers(std::int32_t index) const {
    if constexpr (requires { m_group->crossRefs->elementUsers; }) {
      if (!m_group->crossRefs || !contains(index)) return {};
      const auto& entry = m_group->crossRefs[index];
      return {entry.elementUsers,
              entry.elementUsers && entry.elementUserCount > 0 ? static_cast<std::size_t>(entry.elementUserCount) : 0};
    } else {
      return {};
    }
  }
  // Where the geometry test found the element's problem; null when it holds
  // none (nodes have no problem points).
  const _xy_* problemPoint(std::int32_t index) const {
    if constexpr (requires { m_group->problemPoints; }) {
      if (!m_group->problemPoints || !contains(index)) return nullptr;
      const _xy_& point = m_group->problemPoints[index];
      return ch_IsNullPoint(point) ? nullptr : &point;
    } else {
      return nullptr;
    }
  }
  // The element's 10-byte identifier (nodes and edges, while the tables
  // have identifiers); null otherwise.
  const std::uint8_t* identifier(std::int32_t index) const {
    if constexpr (requires { m_group->idAttrs; }) {
      return m_group->idAttrs && contains(index) ? m_group->idAttrs[index].id : nullptr;
    } else {
      return nullptr;
    }
  }
  // Whether two elements carry different attributes (ch_CompareElementAttrs;
  // the order of the entries does not count). False without identifier
  // records or for an index outside the table: nothing is known to differ.
  bool attributesDiffer(std::int32_t a, std::int32_t b) const {
    if constexpr (requires { m_group->idAttrs; }) {
      if (!m_group->idAttrs || !contains(a) || !contains(b)) return false;
      return ch_CompareElementAttrs(Kind, &m_group->idAttrs[a], Kind, &m_group->idAttrs[b]) != 0;
    } else {
      return false;
    }
  }
  // The bytes of the element's attribute entries (nodes and edges); 0 without any.
  std::uint32_t attrBytes(std::int32_t index) const {
    if constexpr (requires { m_group->idAttrs; }) {
      return m_group->idAttrs && contains(index) ? m_group->idAttrs[index].attrBytes : 0;
    } else {
      return 0;
    }
  }

 private:
  const Group* m_group;
};

using NodeTable = KindTable<ChNodeGroup, NodeRow, kChKindNode>;
using EdgeTable = KindTable<ChEdgeGroup, EdgeRow, kChKindEdge>;
using LineTable = KindTable<ChLineGroup, LineRow, kChKindLine>;
using AreaTable = KindTable<ChAreaGroup, AreaRow, kChKindArea>;

// ---- The whole block -------------------------------------------------------------------------------

// The tables of one topology. A null topology, or one without tables, reads
// as four empty tables.
class Elements {
 public:
  explicit Elements(const ChTopology* topology) : m_tables(topology && topology->tables ? topology->tables : &kNone) {}

  // Whether the topology has tables at all.
  bool present() const { return m_tables != &kNone; }
  NodeTable nodes() const { return NodeTable(&m_tables->nodes); }
  EdgeTable edges() const { return EdgeTable(&m_tables->edges); }
  LineTable lines() const { return LineTable(&m_tables->lines); }
  AreaTable areas() const { return AreaTable(&m_tables->areas); }

  // The user lists are built (presence 1).
  bool hasUserLists() const { return (m_tables->presence & kChHasCrossRefs) != 0; }
  // Node and edge identifier/attribute records, line and area side records (presence 2).
  bool hasIdentifiers() const { return (m_tables->presence & kChHasIdAttrs) != 0; }
  // Raised by every change of elements, identifiers, attributes and users.
  std::uint32_t modifications() const { return m_tables->modifications; }
  // The tables' edition: 0 when none is set, -1 when updates of any edition apply.
  std::int32_t edition() const { return m_tables->edition; }
  // Whether the change log is armed or recording (ch_StartChangeLog), even
  // while it holds no entries yet.
  bool changeLogOn() const { return m_tables->changeLogCount != 0; }
  // The change log's entries (index << 8 | kind) while it holds any.
  std::span<const std::uint32_t> changeLog() const {
    if (m_tables->changeLogCount <= 0 || !m_tables->changeLog) return {};
    return {m_tables->changeLog, static_cast<std::size_t>(m_tables->changeLogCount)};
  }
  std::int32_t liveTotal() const {
    return m_tables->nodes.live + m_tables->edges.live + m_tables->lines.live + m_tables->areas.live;
  }

  // By kind selector (1 node; 2, 18, 34 edge; 4 line; 8 area; 0 or empty
  // for anything else).
  std::int32_t count(std::uint32_t kind) const {
    switch (tableKind(kind)) {
      case kChKindNode: return m_tables->nodes.count;
      case kChKindEdge: return m_tables->edges.count;
      case kChKindLine: return m_tables->lines.count;
      case kChKindArea: return m_tables->areas.count;
      default: return 0;
    }
  }
  std::int32_t live(std::uint32_t kind) const {
    switch (tableKind(kind)) {
      case kChKindNode: return m_tables->nodes.live;
      case kChKindEdge: return m_tables->edges.live;
      case kChKindLine: return m_tables->lines.live;
      case kChKindArea: return m_tables->areas.live;
      default: return 0;
    }
  }
  bool isLive(std::uint32_t kind, std::int32_t index) const {
    switch (tableKind(kind)) {
      case kChKindNode: return nodes().isLive(index);
      case kChKindEdge: return edges().isLive(index);
      case kChKindLine: return lines().isLive(index);
      case kChKindArea: return areas().isLive(index);
      default: return false;
    }
  }
  std::span<const std::uint32_t> featureUsers(std::uint32_t kind, std::int32_t index) const {
    switch (tableKind(kind)) {
      case kChKindNode: return nodes().featureUsers(index);
      case kChKindEdge: return edges().featureUsers(index);
      case kChKindLine: return lines().featureUsers(index);
      case kChKindArea: return areas().featureUsers(index);
      default: return {};
    }
  }
  std::span<const std::uint32_t> elementUsers(std::uint32_t kind, std::int32_t index) const {
    switch (tableKind(kind)) {
      case kChKindNode: return nodes().elementUsers(index);
      case kChKindEdge: return edges().elementUsers(index);
      case kChKindLine: return lines().elementUsers(index);
      default: return {};
    }
  }

 private:
  static constexpr ChElementTables kNone{};
  const ChElementTables* m_tables;
};

}  // namespace chart::model
