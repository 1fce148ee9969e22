#pragma once
// The writes of the element table block that are no element operation: marks
// of the geometry test and of deletion that the views' users clear, the
// identifier records' flag that the S-57 readers set, a depth
// a script sets after inserting a vertex, the modification counter a
// document resets or restores, the tables' edition and last update, and the
// shift of a whole chart a loader makes. None of them logs a change or tells
// the element callback.

#include <cstdint>

#include "chart/model/topology.h"

namespace chart::model {

// Clears flag bits (kChElemChecked, kChElemMarked, kChNodeMarked, ...) of an
// element's record; nothing for an index outside the kind's table or an
// unknown kind.
void clearElementFlags(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t bits);

// Clears the bits in every slot of the kind's table, live or dead.
void clearFlagsOfAll(ChTopology* topology, std::uint32_t kind, std::uint16_t bits);

// Sets the flag byte of a node's or edge's identifier record, which the
// S-57 readers use to mark what they made (element_attr_block.h stores it
// with the identifiers). Kinds 1 and 2 (18, 34); nothing without identifier
// tables, for another kind or for an index outside the table.
void setIdentifierFlag(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint8_t flag);

// Sets the depth of a 3D edge's vertex; nothing for a 2D edge, an index
// outside the table or a vertex outside the edge.
void setVertexDepth(ChTopology* topology, std::int32_t edge, std::int32_t vertex, std::int32_t depth);

// Turns round rings that a writer orients before it saves a chart; the
// area's ring flags stay as they are. An edge ring k of an area: its
// reference in the area is reversed and the edge's orientation flag
// (kChElemOrientation) flipped. A line: its references are reversed in the
// line itself (every user of the line sees it turned) and its orientation
// flag flipped. Nothing for an element or ring outside the tables.
void turnEdgeRing(ChTopology* topology, std::int32_t area, std::int32_t k);
void turnLine(ChTopology* topology, std::int32_t line);

// Sets the modification counter: 0 for a chart as its files give it, or the
// value saved before a step that is no change of the user's. Nothing for a
// topology without tables.
void setModifications(ChTopology* topology, std::uint32_t value);

// Sets the tables' edition (-1: updates of any edition apply). Nothing for a
// topology without tables.
void setTablesEdition(ChTopology* topology, std::int32_t edition);

// Sets the number of the last update applied, as the chart's dataset
// parameters give it. Nothing for a topology without tables.
void setLastUpdate(ChTopology* topology, std::uint16_t update);

// Moves every live node, edge vertex and edge and line box by (-dx, -dy); the
// topology's own extent stays for the caller to set. Dead slots keep their
// zero records.
void shiftElementsBack(ChTopology* topology, std::int32_t dx, std::int32_t dy);

}  // namespace chart::model
