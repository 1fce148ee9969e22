#pragma once
// What a message line names in a chart: a node or edge by its record name
// ("node [vc-123]", "edge [ve-7]"), a feature by its user value ("[fe-12]"),
// by the number and subdivision of an agency without acronym ("[??-42-1]")
// or by its identifier ("[US-1234-5]", an edition 2 identifier in brackets);
// or, without any marker, a geographic position given as two angles.

#include <cstdint>
#include <string_view>

#include "chart/model/chart_types.h"
#include "support/geodesy/geod_types.h"

struct _chart_;

inline constexpr int kObjectReferenceNone = 0;
inline constexpr int kObjectReferenceElement = 1;  // *element: index << 8 | kind (1, 2 or 64)
inline constexpr int kObjectReferencePoint = 2;    // *point: latitude, longitude in radians

// The first marker found in the text decides; a marker that names nothing in
// the chart gives none. Two angles are read only when a point is wanted.
int ParseObjectReference(std::string_view text, GeodGeoPoint* point, _chart_* chart, ChElementRef* element);
