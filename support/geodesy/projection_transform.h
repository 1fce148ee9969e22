#pragma once
// Moving plane points from one projection record (the source S) to another
// (the target T). Geod_MakeTransform compares the two records once, fills a
// GeodTransform and chooses the cheapest point function that is exact enough:
// a copy, a scale, an offset, an affine map, or the way through geographic
// coordinates (with a datum shift when the datums differ). Callers then call
// the chosen function for every point. A transform holds copies of both
// records and stays valid when the originals change or go away; it owns no
// memory, and its point functions only read it, so it may serve several
// threads at once.

#include <cstdint>

#include "support/geodesy/datum_shift.h"
#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

inline constexpr std::uint32_t kGeodTransformSourceRotated = 1;
inline constexpr std::uint32_t kGeodTransformTargetRotated = 2;

// Filled only by the builders below.
struct GeodTransform {
  double factor = 1.0;          // plane scale; the x factor of Geod_TransformAffine2
  double offsetX = 0.0;         // plane offsets
  double offsetY = 0.0;
  double cosSource = 1.0;       // cos(S rotation)
  double negSinSource = 0.0;    // −sin(S rotation)
  double cosTarget = 1.0;       // cos(T rotation)
  double sinTarget = 0.0;       // sin(T rotation)
  std::uint32_t rotationFlags = 0;
  GeodProjection source;
  GeodProjection target;
  GeodDatumShift datumShift;
  GeodGeoPoint datumDelta;      // the datum shift at S's centre (target − source)
  GeodGeoPoint sourceCentre;
  GeodXY sourcePivot;
  GeodXY targetPivot;
  double yFactor = 0.0;         // the y factor of Geod_TransformAffine2
  // Set when the datum shift could not be prepared (a datum code that does
  // not resolve): the datum functions then fail for every point instead of
  // leaving points on the wrong datum.
  std::uint32_t datumShiftFailed = 0;
};

// Source plane point → target plane point; 0, or 1 when a step fails (the
// output is then unspecified).
using GeodTransformFunction = int (*)(const GeodXY& in, GeodXY* out, const GeodTransform* transform);

int Geod_TransformCopy(const GeodXY& in, GeodXY* out, const GeodTransform* transform);
int Geod_TransformRotateOnly(const GeodXY& in, GeodXY* out, const GeodTransform* transform);
int Geod_TransformScale(const GeodXY& in, GeodXY* out, const GeodTransform* transform);
int Geod_TransformOffset(const GeodXY& in, GeodXY* out, const GeodTransform* transform);
int Geod_TransformAffine(const GeodXY& in, GeodXY* out, const GeodTransform* transform);
int Geod_TransformAffine2(const GeodXY& in, GeodXY* out, const GeodTransform* transform);
// No rotation; fails when a result leaves the int32 range.
int Geod_TransformLinear(const GeodXY& in, GeodXY* out, const GeodTransform* transform);
// S's stages back to geographic, T's stages forward (2d and 2m included).
int Geod_TransformViaGeo(const GeodXY& in, GeodXY* out, const GeodTransform* transform);
int Geod_TransformViaGeoDatum(const GeodXY& in, GeodXY* out, const GeodTransform* transform);
// Geod_PlaneToGeo on S, the datum shift, Geod_GeoToPlane on T.
int Geod_TransformViaDatum(const GeodXY& in, GeodXY* out, const GeodTransform* transform);
int Geod_TransformGeographic(const GeodXY& in, GeodXY* out, const GeodTransform* transform);  // Sd → Sd
int Geod_TransformCaToCa(const GeodXY& in, GeodXY* out, const GeodTransform* transform);

// 0 and the chosen function; 1 (no function) when a record is rotated but its
// code has no pivot, or a Mercator-raster set-up fails. Every other failing
// set-up falls back to the way through geographic coordinates.
int Geod_MakeTransform(const GeodProjection& source, const GeodProjection& target, GeodTransformFunction* function,
                       GeodTransform* transform);
// The same decision made for both directions, with one function for both:
// forward S → T, reverse T → S.
int Geod_MakeTransformPair(const GeodProjection& source, const GeodProjection& target,
                           GeodTransformFunction* function, GeodTransform* forward, GeodTransform* reverse);

// The geographic rectangle (latitude and longitude of two corners) given in
// record's datum, moved into datum. 0; 1 when a step fails.
int Geod_ShiftGeoRect(const GeodGeoBox& in, GeodGeoBox* out, const GeodProjection& record, const char* datum);
