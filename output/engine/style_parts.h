#pragma once
// Line-style helpers that drawing and the hit tests share.

#include <vector>

#include "output/geometry/line_geometry.h"
#include "presentation/graphdict/graph_dict.h"

namespace output {

// The polyline offset sideways by distance (left positive).
std::vector<PointD> OffsetCopy(const std::vector<PointD>& points, double distance);
// The dash values of a style part (rounded count, at most limit); empty: solid.
std::vector<double> PartDashes(const DictNode* part, const GraphDict_t* dict, int limit);

}  // namespace output
