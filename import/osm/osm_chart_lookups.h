#pragma once
// Lookups on the chart the OpenStreetMap reader builds.

#include <cstdint>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

class DictHandle;

// The chart node of an object: a point object's node, a line object's
// first edge's begin node; 0 otherwise.
std::int32_t ObjectAnchorNode(_chart_* chart, std::int32_t row);
// 500, 501 or 502 for a default object (that class with the hidden mark
// 1675), else 0.
std::int32_t DefaultObjectClass(const ChFeature* object);
// The OR of the geometry kinds the dictionary allows for the class.
std::uint8_t ClassGeometryKinds(const DictHandle* dictionary, std::int32_t objectClass);
