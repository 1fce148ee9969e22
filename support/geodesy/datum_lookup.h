#pragma once
// The ellipsoid that belongs to a datum code, resolved through the added
// datums (by their base code) and the built-in datum table, in the forms the
// projections, the measuring tool and the datum functions need.

#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/rhumb.h"

struct GeodAxisEccentricity {
  double a = 0.0;  // semi-major axis, metres
  double e = 0.0;  // first eccentricity
};

// 0 and a, 1/f; 1 when the code is not resolved or the values are not those of
// an earth ellipsoid (a outside 6.3e6..6.4e6 m, 1/f outside 250..320).
int Geod_DatumEllipsoid(const char* code, double* a, double* inverseFlattening);
int Geod_EllipsoidRecordForDatum(const char* code, GeodEllipsoid* out);
int Geod_DatumAxisEccentricity(GeodAxisEccentricity* out, const char* code);
int Geod_RhumbConstantsForDatum(GeodRhumbConstants* out, const char* code);
