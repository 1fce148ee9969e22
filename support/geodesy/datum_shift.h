#pragma once
// Moving geographic points from one datum to another: a shift record is prepared
// once for a pair of datum codes (built-in or added) and then applied to many
// points through geocentric coordinates.

#include <cstdint>

#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

// Scale difference that marks "no rotation step".
inline constexpr double kGeodNoRotation = -1e20;

struct GeodDatumShift {
  GeodEllipsoid source;
  GeodEllipsoid target;
  std::int16_t sourceIndex = -1;  // datum row, −1 none
  std::int16_t targetIndex = -1;
  double dx = 0.0, dy = 0.0, dz = 0.0;        // metres
  GeodHelmert rotation{0.0, 0.0, 0.0, kGeodNoRotation};
  GeodGeoPoint sourceOffset;  // of an added source datum, added before the shift
  GeodGeoPoint targetOffset;  // of an added target datum, subtracted after it
  std::int32_t identity = 0;  // 1: the two datums are the same
};

// 0 prepared; 1 when a code is not resolved.
int Geod_SetupDatumShift(const char* sourceCode, const char* targetCode, GeodDatumShift* shift);
// 0; 1 when the point is out of range (the output then holds the input point,
// less the target offsets).
int Geod_DatumShiftPoint(const GeodGeoPoint& in, GeodGeoPoint* out, const GeodDatumShift& shift);
// The geocentric step alone: in on the source ellipsoid to out on the target.
int Geod_ShiftGeodetic(const GeodGeoPoint& in, GeodGeoPoint* out, const GeodDatumShift& shift);
// Adds row rowIndex to the shift given its current source and target indices;
// 0, or 1 when the row links neither of them.
int Geod_ApplyDatumRow(int rowIndex, GeodDatumShift* shift);
// A geographic point (radians) on one projection record moved onto another:
// the first record's geographic shift taken off, the datum shift between
// their datum codes, the second record's shift added. 0, or 1 when a datum
// is unknown or the point is out of range.
int Geod_TransformGeoPoint(const GeodProjection& from, const GeodGeoPoint& in, const GeodProjection& to,
                           GeodGeoPoint* out);
