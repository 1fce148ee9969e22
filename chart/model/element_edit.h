#pragma once
// Creating, editing and deleting nodes, edges, lines and areas. Every edit of
// geometry goes through these functions, which keep the records, vertex
// arrays, cross-reference lists, change log, edit journal, status flags and the
// element callback consistent.
//
// Common rules:
// - Indices are checked everywhere the same way: above 0, below count, live;
//   else 5. Points outside the chart extent give 11. Memory or a capacity
//   limit gives 1. A topology without tables gives 3.
// - Every check is made, and all memory an operation needs is had, before
//   anything changes: a refused operation, or one that runs out of memory,
//   leaves tables, journal and log as they were.
// - Operations that read the cross-reference lists (the deletions,
//   ch_MoveNode, ch_SetEdgeGeometry, ch_SetEdgeClosed, ch_EditLine) need them
//   built (ch_BuildIndexes) and return 3 without them; all others keep the
//   lists up to date when they exist.
// - While the chart is tracked and not in update-recording mode, each
//   operation writes one journal entry of its arguments (operation 1 create,
//   2 delete, 3 modify; little-endian u32 fields unless said otherwise):
//     ch_CreateNode          1  1   x, y
//     ch_CreateEdge          1  2   begin, end, n, n points (when given)
//     ch_CreateEdge3D        1  34  n, n points, n z (each when given)
//     ch_CreateLine          1  4   n, n references
//     ch_CreateArea          1  8   n, n references
//     ch_Delete...           2  1/2/4/8  index
//     ch_MoveNode            3  1   index, x, y
//     ch_SetEdgeGeometry     3  2   edge, begin, end, n, n points (when n > 0 and given)
//     ch_SetEdgeVertices     3  34  edge, n, n points, n z
//     ch_SetEdgeClosed       3  66  edge, u16 new flags
//     ch_EditLine            3  4   line, n, n references
//     ch_SetLineClosed       3  68  line, u16 new flags, one byte per reference: its low byte
//     ch_EditArea            3  8   area, n, n references
//   Points are 8 bytes (x, y), z values 4 bytes each.

#include <cstdint>

#include "chart/model/topology.h"

// Journal kinds beyond the plain element kinds.
inline constexpr std::uint8_t kChJournalPointSet = 34;    // a 3D point set (kind 2 | 0x20)
inline constexpr std::uint8_t kChJournalEdgeFlags = 66;   // the closure flags of an edge
inline constexpr std::uint8_t kChJournalLineFlags = 68;   // the closure flags of a line
inline constexpr std::uint8_t kChJournalAreaFlags = 72;   // the check findings of an area

// ---- Creation -------------------------------------------------------------

// A new live node at point (11 outside the extent). With identifier tables and
// topology flag 0x10 it gets a generated identifier (record name 110, or 120
// for ch_CreateConnectedNode). Logs (1, node); event (1, node, 1).
int ch_CreateNode(ChTopology* topology, std::int32_t* index, _xy_ point);
int ch_CreateConnectedNode(ChTopology* topology, std::int32_t* index, _xy_ point);

// A new connected edge from node begin to node end (0 = a free end; a node
// must be live (5) and inside the extent (11)) through the n given points
// (zero-filled when points is null). Its vertices are the begin node's
// position, the points and the end node's position. With z (one value per
// vertex, node ends included) it is 3D. With the lists the edge joins its
// nodes' edge lists (twice when begin = end) and the nodes become connected.
// Box update and ring status run. Event (2, edge, 1).
int ch_CreateEdge(ChTopology* topology, std::int32_t* index, std::int32_t begin, std::int32_t end,
                  std::int32_t n, const _xy_* points, const std::int32_t* z);

// A new node-less 3D point set of n points with their z values (both required
// when n > 0; 8 without them; 11 for a point outside). Logs (2, edge);
// event (2, edge, 1).
int ch_CreateEdge3D(ChTopology* topology, std::int32_t* index, std::int32_t n, const _xy_* points,
                    const std::int32_t* z);

// A new line over n edge references, or an area over n ring references
// (installed as ch_SetLineEdgeRefs and ch_SetAreaRingRefs do; their code is
// returned when refused). Box update and status run. Events (4 or 8, index, 1).
int ch_CreateLine(ChTopology* topology, std::int32_t* index, std::int32_t n, const ChElementRef* refs);
int ch_CreateArea(ChTopology* topology, std::int32_t* index, std::int32_t n, const ChElementRef* refs);

// ---- Reference lists of lines and areas -----------------------------------

// Installs the references of a line (any it had are cleared first, as
// ch_ClearLineEdgeRefs does): every reference must name a live edge (5);
// references keep their upper 24 bits and bits 0x10-0x80 of the low byte.
// With the lists, each edge gets line << 8 | 4 as a user (once per reference)
// and is logged.
int ch_SetLineEdgeRefs(ChTopology* topology, std::int32_t line, std::int32_t n, const ChElementRef* refs);
// Installs the ring references of an area (clearing any it had): with bit 2 a live
// edge (kept bits 2, 0x10, 0x40), otherwise a live line (low byte 0); else 5.
// With the lists each element gets the area as a user and is logged.
int ch_SetAreaRingRefs(ChTopology* topology, std::int32_t area, std::int32_t n, const ChElementRef* refs);
// Remove the line's (area's) entries from its elements' user lists, log each
// element, free the reference array and set the count to 0.
int ch_ClearLineEdgeRefs(ChTopology* topology, std::int32_t line);
int ch_ClearAreaRingRefs(ChTopology* topology, std::int32_t area);

// ---- Editing ----------------------------------------------------------------

// Moves a node (5; 11 outside; its current position returns 0 at once). The
// ends of its connected edges follow; the edges, then the lines and areas
// built from them, get their status. Logs (1, node); event (1, node, 0).
int ch_MoveNode(ChTopology* topology, std::int32_t node, _xy_ point);

// Replaces the end nodes and inner points of an edge. begin/end: negative
// keeps the node, 0 makes a free end, positive names a live node inside the
// extent. n >= 0 replaces the inner points (points null: zero-filled when the
// array grows, kept otherwise); for a 3D edge z gives one value per vertex and
// is required unless the array grows (zero-filled then) or the points are
// unchanged (8 otherwise). A negative n keeps the vertices. Event (2, edge, 0).
int ch_SetEdgeGeometry(ChTopology* topology, std::int32_t edge, std::int32_t begin, std::int32_t end,
                       std::int32_t n, const _xy_* points, const std::int32_t* z);

// Cuts a 2D edge in two at a node: a new edge, *added, runs from the node
// over n2 points to the edge's end; the edge keeps its begin and n1 inner
// points and ends at the node; the line holding it takes *added next to it
// (before it where the line runs it backwards). The chart is the one
// ch_CreateEdge, ch_SetEdgeGeometry (begin kept) and ch_EditLine of that
// line make, with their counts of modifications. Done in one step, each user
// list made once, only where no journal, recorder, change log or element
// callback watches, and where the edge is on one line at most, whose every
// other edge is on it alone and which is on no area (the general edits then
// change no other user list): true when done; false, with nothing changed,
// where the general edits must do it.
namespace chart::model {
bool splitEdgeInTwo(ChTopology* topology, std::int32_t edge, std::int32_t node, std::int32_t n1, const _xy_* points1,
                    std::int32_t n2, const _xy_* points2, std::int32_t* added);
}  // namespace chart::model

// Replaces the points and z values of a 3D edge (8 when n is 0 or either array
// is missing; 5; 11 outside; 6 not 3D). Unchanged points and z return 0 with
// nothing done. Box update; logs (2, edge); event (2, edge, 0).
int ch_SetEdgeVertices(ChTopology* topology, std::int32_t edge, std::int32_t n, const _xy_* points,
                       const std::int32_t* z);

// Adds zero z values to an edge (0 when already 3D), or drops them from a
// connected edge (6 for a node-less point set; 0 when not 3D). Logs the edge;
// no journal entry, no event.
int ch_MakeEdge3D(ChTopology* topology, std::int32_t edge);
int ch_MakeEdge2D(ChTopology* topology, std::int32_t edge);

// Marks an edge (line) as a closed ring, with the orientation flag 0x200 when
// orientation is non-zero; the checked flag is cleared. 0 at once when 0x100
// and 0x200 stay as they are. The areas using it get their status. No event.
int ch_SetEdgeClosed(ChTopology* topology, std::int32_t edge, int orientation);
int ch_SetLineClosed(ChTopology* topology, std::int32_t line, int orientation);

// Replaces a line's edge references (5; 8 when n is 0; 3 when a reference
// names no live edge, with the line unchanged). Box update and status of the
// line, status of its areas. Event (4, line, 0).
int ch_EditLine(ChTopology* topology, std::int32_t line, std::int32_t n, const ChElementRef* refs);
// Cuts a line in two: its references from k on (0 < k < count) go to a new
// line, *tailLine. The chart is the one ch_CreateLine of those references and
// then ch_EditLine of the line's first k make. Done in one step, with no
// user list made anew, only where no journal, recorder, change log or
// element callback watches, and where every edge of the line is on it alone
// and the line is on no area: true when done; false, with nothing changed,
// where the general edits must do it.
namespace chart::model {
bool cutLineTail(ChTopology* topology, std::int32_t line, std::int32_t k, std::int32_t* tailLine);
}  // namespace chart::model

// Replaces an area's ring references (5; 8 when n is 0; 5 when a reference
// names no live element, with the area unchanged). Area status. Event (8, area, 0).
int ch_EditArea(ChTopology* topology, std::int32_t area, std::int32_t n, const ChElementRef* refs);

// ---- Deletion ---------------------------------------------------------------

// Delete one element (5; 4 while it has element or feature users). The
// element's records are zero-filled and its slot becomes free. Logs the
// element (and, for an edge, its nodes); event (kind, index, -1).
int ch_DeleteNode(ChTopology* topology, std::int32_t node);
int ch_DeleteEdge(ChTopology* topology, std::int32_t edge);
int ch_DeleteLine(ChTopology* topology, std::int32_t line);
int ch_DeleteArea(ChTopology* topology, std::int32_t area);

// Deletes an edge, then each of its former end nodes left without users.
int ch_DeleteEdgeAndNodes(ChTopology* topology, std::int32_t edge);
// Delete a line (area), then every edge (and line) it was made of that is
// left without users, with their unused nodes. 0, or the code of the first
// deletion that failed.
int ch_DeleteLineDeep(ChTopology* topology, std::int32_t line);
int ch_DeleteAreaDeep(ChTopology* topology, std::int32_t area);

// ---- Transformation ---------------------------------------------------------

// Maps one point; non-zero rejects it.
using ChPointTransform = int (*)(const _xy_* in, _xy_* out, void* context);

// Passes every live node's position and every vertex of every live edge
// (last element first) through transform; a rejected point becomes the null
// point. Boxes are recomputed, edges keep only flags 1, 4, 0x10, 0x20, lines
// and areas only 1 and 4, and the extent is fitted. No journal, log or event.
// Returns the number of rejected points.
std::int32_t ch_TransformCoordinates(ChTopology* topology, ChPointTransform transform, void* context);
