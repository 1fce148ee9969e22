#pragma once
// Protection of elements and the source marks of their mirrors. A feature
// carrying attribute 0xFFFE is protected, and so are the elements it uses.

#include <cstdint>

struct _chart_;
struct ChTopology;

namespace editor {

// 1 when protected. Kind 64: the feature carries 0xFFFE. Edges, lines and
// areas: one of the (at most 256 looked at) features whose geometry they
// are does. Nodes: one of their edges is protected.
int IsElementProtected(_chart_* chart, std::uint32_t kind, std::int32_t index);
// As IsElementProtected for nodes and edges; a line also when one of its
// edges is, an area when one of its rings is, a feature when its geometry is.
int IsElementProtectedDeep(_chart_* chart, std::uint32_t kind, std::int32_t index);

// The source index of an edit-chart node.
int SetMirrorSource(ChTopology* edit, std::int32_t node, std::uint32_t source);
// The source index of an edit-chart edge, and of its end nodes those of the
// source edge's end nodes.
int LinkMirrorEdge(ChTopology* edit, std::int32_t edge, const ChTopology* source, std::int32_t sourceEdge);

}  // namespace editor
