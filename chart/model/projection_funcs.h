#pragma once
// A chart's table of projection functions: six conversions between
// geographic points (radians, latitude first), the projection's own plane and
// chart coordinates (the chart's integer units held as doubles). Each returns
// 0, or 1 on failure.

#include <cstdint>

#include "support/geodesy/projection_stages.h"
#include "support/tool/tool_heap.h"

struct ChProjectionFuncs {
  GeodForwardStage geoToProjection;    // 0: the projection's own formula
  GeodInverseStage projectionToGeo;    // 1: the projection's own formula
  GeodForwardStage geoToChart;         // 2: Geod_GeoToPlane, with the rotation
  GeodInverseStage chartToGeo;         // 3: Geod_PlaneToGeo, with the rotation
  GeodPlaneStage chartToProjection;    // 4: by scale and unit resolution
  GeodPlaneStage projectionToChart;    // 5
};

// The table for the record's code, allocated zero-filled on the heap; null
// for a null argument, no memory or a code the engine has no table for
// (it knows Bl, Ca, Cp, MU, Mc, Rm, Sc, Sd, Sg and Ts).
ChProjectionFuncs* ch_CreateProjectionFuncs(const GeodProjection* projection, ToolHeap* heap);
