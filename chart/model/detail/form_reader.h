#pragma once
// The reading machinery the three stored chart form versions share: a base
// that holds the tables being filled and the block reader, the node and
// point-stream bodies of versions 2 and 3, the reference lists of every
// version, and the run from fresh tables to checked ones. Each version file
// keeps only its own header and record layouts.

#include <cstddef>
#include <cstdint>

#include "chart/model/detail/byte_io.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/form_tables.h"
#include "chart/model/topology.h"

namespace chart::model::detail {

class FormReader {
 protected:
  FormReader(ChTopology* topology, ByteReader& reader)
      : m_topology(topology), m_t(*topology->tables), m_in(reader) {}

  // Marks the block damaged: the reader fails, so later fields read as zero.
  int damaged() {
    m_in.fail();
    return CH_BAD_TABLES;
  }

  _xy_ nodePosition(std::int32_t node) const { return {m_t.nodes.records[node].x, m_t.nodes.records[node].y}; }

  // Versions 2 and 3: a flag byte per node slot from 1, then node 1's
  // position and a point stream of the others relative to it.
  int readCompactNodes();

  // Versions 2 and 3: the points of live edge `index`, whose count (and, for a
  // 2D edge, end nodes) are already read. A 3D edge stores vertex 0, a point
  // stream of the rest and a depth per vertex; a 2D edge takes its end
  // vertices from its nodes and stores a point stream of its inner points.
  int readEdgePoints(std::int32_t index, std::int32_t count, std::int32_t (*readDepth)(ByteReader&));

  // m references of at least leastBytes each, read by readOne(ref) (false:
  // damaged). The count is checked against the bytes left before anything
  // is allocated.
  template <class ReadOne>
  int readRefList(std::uint32_t m, std::size_t leastBytes, std::int32_t& count, ChElementRef*& refs,
                  ReadOne readOne);

  // Versions 1 and 2: m references of a u8 of old usage bits and an index
  // of indexBytes (4 in version 1, 3 in version 2) into slots.
  int readOldRefs(std::uint32_t m, std::size_t indexBytes, std::int32_t& count, ChElementRef*& refs,
                  std::uint32_t (*usage)(std::uint8_t), std::int32_t slots);

  ChTopology* m_topology;
  ChElementTables& m_t;
  ByteReader& m_in;
};

// Versions 2 and 3 store slot after slot: the nodes, then each edge, line
// and area from slot 1 up.
class SlotFormReader : public FormReader {
 public:
  // Stops at the first failure.
  int read();

 protected:
  using FormReader::FormReader;
  virtual ~SlotFormReader() = default;

  virtual int readEdge(std::int32_t index) = 0;
  virtual int readLine(std::int32_t index) = 0;
  virtual int readArea(std::int32_t index) = 0;
};

// Versions 1 and 2: the live and total count of each table (nodes, edges,
// lines, areas) from offset 4; false when a count is 0 or too large.
bool readOldCounts(ByteReader& in, FormCounts& counts);

// Makes the tables for the counts, reads the body with a Reader over them and
// checks the live counts. CH_OK, or the failure with the tables released.
template <class Reader>
int readFormBody(ChTopology* topology, const FormCounts& counts, std::uint16_t formVersion, ByteReader& in) {
  const int made = makeFormTables(topology, counts, formVersion);
  if (made != CH_OK) return made;
  Reader reader(topology, in);
  int status = reader.read();
  if (status == CH_OK && !liveCountsAgree(*topology->tables)) status = CH_BAD_TABLES;
  return finishRead(topology, status);
}

// Versions 1 and 2 after a good read: the old forms keep no extent, flags or
// modification count, so the extent is fitted and the tables count as changed.
void adoptOldForm(ChTopology* topology, std::int32_t edition);

// ---- Implementation of the template -----------------------------------------

template <class ReadOne>
int FormReader::readRefList(std::uint32_t m, std::size_t leastBytes, std::int32_t& count, ChElementRef*& refs,
                            ReadOne readOne) {
  if (m > m_in.remaining() / leastBytes) return damaged();
  if (m == 0) return CH_OK;
  refs = allocRefs(m_topology, static_cast<std::int32_t>(m));
  if (!refs) return CH_NO_MEMORY;
  count = static_cast<std::int32_t>(m);
  for (std::int32_t r = 0; r < count; ++r) {
    if (!readOne(refs[r])) return damaged();
  }
  return CH_OK;
}

}  // namespace chart::model::detail
