#pragma once
// The set-ups the transform builder chooses among; each fills one direction of
// a GeodTransform whose source and target are already copied in, and gives
// true when it succeeded.

#include "support/geodesy/projection_transform.h"

namespace geod_detail {

// Cleared (factor 1) with both records copied in.
void clearTransform(const GeodProjection& source, const GeodProjection& target, GeodTransform* t);
// The rotation part; false when a rotated record's code has no pivot.
bool setupRotation(GeodTransform* t);

// 2m → 2m: the plain linear map; and its exact inverse for the other direction.
void setupMercator2(GeodTransform* t);
void invertLinear(const GeodTransform& forward, GeodTransform* reverse);

// Mc → Rm, and Rm → Mc (the same set-up for the exchanged roles, inverted).
bool setupRasterToMercator(GeodTransform* t);
bool setupMercatorToRaster(GeodTransform* t);

// Different datums: the shift record, the shift at S's centre and S's centre.
bool setupDatumChange(GeodTransform* t);
// Both Rm on different datums, for a window: the target moved by the datum
// shift in the middle of bounds, then the Mercator pair set-up.
bool setupLocalShift(const GeodGeoBox& bounds, GeodTransform* t);

// Same code and datum. The function for the linear map found, or null when
// the codes' planes are not linearly related (the way through geographic
// coordinates is needed then).
GeodTransformFunction setupLinear(GeodTransform* t);
// True when the linear map of that function changes no point.
bool changesNothing(GeodTransformFunction function, const GeodTransform& t);

// Sd → Sd and Ca → Ca: both corners of S's bounds must land in T's plane.
bool setupGrid(GeodTransform* t);

// The way through geographic coordinates; the shift record is set up when the
// datums differ (the function then is Geod_TransformViaGeoDatum).
GeodTransformFunction setupViaGeographic(GeodTransform* t);

}  // namespace geod_detail
