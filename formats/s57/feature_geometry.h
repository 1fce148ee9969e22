#pragma once
// The spatial pointers (FSPT) of S-57 feature records made into the chart
// engine's geometry: a point on a node or sounding set, a line of edges, or
// an area of rings of edges.

#include "formats/iso8211/iso8211.h"
#include "formats/s57/cell_context.h"

namespace formats::s57 {

// Reads the FSPT fields of the record for the feature's geometry kind and
// attaches the geometry. False when the geometry failed: the feature then
// keeps no geometry kind, and the message is reported with it.
bool S57_FeatureGeometry(CellContext& cell, ChFeature* feature, const Iso8211Record& record);

}  // namespace formats::s57
