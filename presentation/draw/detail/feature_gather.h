#pragma once
// Pieces shared by the feature geometry gatherers: the piece list of the
// geometry buffer and the gatherers that append to it.

#include <cstdint>
#include <vector>

#include "chart/model/element_view.h"
#include "chart/model/topology.h"
#include "presentation/draw/feature_geometry.h"

namespace draw::detail {

// Ring references of areas and references handed to the line gatherer name
// an edge with bit 2, else a line.
inline bool namesEdge(ChElementRef ref) { return (ref & kChKindEdge) != 0; }

// The box of a ring reference's edge or line; false for a bad reference.
bool ringRefBox(const chart::model::Elements& tables, ChElementRef ref, ChExtent* box);

inline bool closedAndOriented(std::uint16_t flags) {
  return (flags & kChElemClosedRing) && (flags & kChElemOrientation);
}

// Empties the geometry buffer's piece list.
void clearPieces(DrawContext& context);
// Links a chain of pieces behind the list. False (list, tag and edge cache
// cleared, DRAW_ERR_UNCLOSED_RING) when the walk to the new tail takes more
// steps than pieces were gathered: the chain closed a cycle.
bool appendChain(DrawContext& context, ClipPiece* head);

// The gatherers without clearing the list first.
int appendEdges(DrawContext& context, const ChElementRef* refs, std::int32_t count, int direction,
                const chart::model::Elements& tables);
int appendLines(DrawContext& context, const ChElementRef* refs, std::int32_t count, int direction,
                const chart::model::Elements& tables);

// The sectioned method around the singular point, for lines or areas.
int gatherSectioned(DrawContext& context, const ChElementRef* refs, std::int32_t count, bool areas,
                    const chart::model::Elements& tables);

// A device chain clipped into pieces linked behind the list.
void chainToPieces(DrawContext& context, const std::vector<DrawRealPoint>& chain, int step);

}  // namespace draw::detail
