#pragma once
// Masks of paper-chart features: the polygons symbols, strings and soundings
// cut out of the line work of named colours. They are computed from the
// feature's text or symbol borders and stored in the feature (attribute
// 1688), gathered into named pools when the draw list is built, and turned
// into cut masks and clip masks at the start of every drawing pass.

#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "output/core/mask_text.h"
#include "output/engine/mask_records.h"

namespace output {

class PCOutputI;

// The reference point masks are placed at: the node of a point feature, the
// first point of the first edge of a line's line or of an area's first ring.
// False without such geometry.
bool GetFeatureAnchor(const _chart_* chart, ChFeature* feature, _xy_* anchor);

// Adds the mask polygons of one feature to the pools (sorted by name, then
// kind), one copy per colour it masks; the number of (polygon, colour)
// additions. With clipsCut a clip mask goes into the cut pools.
int CollectFeatureMasks(PCOutputI& engine, _chart_* chart, std::int32_t row, std::vector<CutterAreaPool>& pools,
                        bool clipsCut = false);

// Recomputes attribute 1688 of a feature from its borders; 1 when the
// attribute was written or removed, else 0.
int UpdateMaskAttribute(PCOutputI& engine, _chart_* chart, std::int32_t row);

// The polygons of borders (chart coordinates) as they are stored relative to
// the anchor: outlines larger than 10 units in a direction, merged where they
// overlap. Scratch elements of the chart's topology compute the union; the
// topology is left as it was.
std::vector<MaskPolygon> MaskPolygonsOfBorders(_chart_* chart, _xy_ anchor, const StringBorders& borders);

}  // namespace output
