#pragma once
// One row per projection code: its family and the stage functions that the
// record operations dispatch through. Geod_GeoToPlane, Geod_PlaneToGeo,
// Geod_SetCentre, Geod_ShiftCentre and Geod_SetRotation consult only this
// table, so a projection joins them by filling its row.

#include <cstdint>

#include "support/geodesy/projection_stages.h"

namespace geod_detail {

enum class ProjectionFamily {
  Metric,          // Sg, MU, Bl, Cp, Sc, Ts: metres, then scale and units
  Azimuthal,       // Sl: metres east and north, then scale and units
  Mercator,        // Rm: map millimetres, then units
  RasterMercator,  // Mc: spherical Mercator metres, then pixels
  Mercator2,       // 2m: one step, no wrapping
  Grid,            // Sd, Ca, 2d: one step, plain degrees
};

struct ProjectionKind {
  std::uint32_t code;
  ProjectionFamily family;
  // Geographic → intermediate → plane, and back; null where a projection has
  // no such stage.
  GeodForwardStage forward;
  GeodInverseStage inverse;
  GeodPlaneStage toPlane;
  GeodPlaneStage fromPlane;
  // One-step codes: geographic ↔ plane directly. Used in place of the two
  // stages when present.
  GeodForwardStage directForward;
  GeodInverseStage directInverse;
  // Reached through Geod_GeoToPlane / Geod_PlaneToGeo (2d and 2m serve only
  // transforms and fitting).
  bool converted;
  // Offset of the rotation pivot's X slot (Y follows 8 bytes on) used by the
  // forward and by the inverse conversion; 0 where a rotation is refused.
  int forwardPivot;
  int inversePivot;
};

// The row of a code, or null for a code the library does not know.
const ProjectionKind* findProjectionKind(std::uint32_t code);

// A code's stages without the rotation, for every known code (2d and 2m
// included); 0 or 1.
int stagesGeoToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& record);
int stagesPlaneToGeo(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& record);

}  // namespace geod_detail
