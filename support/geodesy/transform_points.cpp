// The point functions a transform hands out.

#include <cmath>

#include "support/geodesy/datum_shift.h"
#include "support/geodesy/detail/projection_kinds.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_transform.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kIntLimit;

// Back from S's rotation about its pivot, as Geod_PlaneToGeo turns back.
GeodXY unrotateSource(const GeodXY& p, const GeodTransform& t) {
  // With the flag clear, setupRotation has filled neither the pivot nor the sine and cosine, so
  // the point must pass through untouched.
  if (!(t.rotationFlags & kGeodTransformSourceRotated)) return p;
  const double dx = p.x - t.sourcePivot.x, dy = p.y - t.sourcePivot.y;
  // The field holds the negated sine, so this restores the plain one and the turn below undoes a
  // turn like rotateTarget's. With cosine 0 and sine 1, an offset of (1, 0) from the pivot becomes
  // (0, 1), which rotateTarget would turn back to (1, 0).
  const double c = t.cosSource, s = -t.negSinSource;
  return {t.sourcePivot.x + c * dx - s * dy, t.sourcePivot.y + s * dx + c * dy};
}

// Into T's rotation about its pivot, as Geod_GeoToPlane turns.
GeodXY rotateTarget(const GeodXY& p, const GeodTransform& t) {
  if (!(t.rotationFlags & kGeodTransformTargetRotated)) return p;
  const double dx = p.x - t.targetPivot.x, dy = p.y - t.targetPivot.y;
  const double c = t.cosTarget, s = t.sinTarget;
  return {t.targetPivot.x + c * dx + s * dy, t.targetPivot.y - s * dx + c * dy};
}

// Runs map between the unrotated planes: S's rotation comes off first and T's goes on last,
// because factors and offsets are set up without regard to either. The result is complete before
// it is stored, so in and *out may be the same point.
template <typename Map>
int linear(const GeodXY& in, GeodXY* out, const GeodTransform* t, Map map) {
  if (!out || !t) return 1;
  *out = rotateTarget(map(unrotateSource(in, *t), *t), *t);
  return 0;
}

// Takes the rotations off and puts them on itself, around the two stage calls. *out is written
// only once every step has succeeded.
int viaGeo(const GeodXY& in, GeodXY* out, const GeodTransform* t, bool shiftDatum) {
  if (!out || !t) return 1;
  GeodGeoPoint geo;
  if (geod_detail::stagesPlaneToGeo(unrotateSource(in, *t), &geo, t->source) != 0) return 1;
  // The flag is tested first, so a datumShift whose set-up failed is never used.
  if (shiftDatum && (t->datumShiftFailed || Geod_DatumShiftPoint(geo, &geo, t->datumShift) != 0)) return 1;
  GeodXY p;
  if (geod_detail::stagesGeoToPlane(geo, &p, t->target) != 0) return 1;
  *out = rotateTarget(p, *t);
  return 0;
}

}  // namespace

// Ignores the rotation flags; t is checked for null but not otherwise read.
int Geod_TransformCopy(const GeodXY& in, GeodXY* out, const GeodTransform* t) {
  if (!out || !t) return 1;
  *out = in;
  return 0;
}

int Geod_TransformRotateOnly(const GeodXY& in, GeodXY* out, const GeodTransform* t) {
  return linear(in, out, t, [](const GeodXY& p, const GeodTransform&) { return p; });
}

int Geod_TransformScale(const GeodXY& in, GeodXY* out, const GeodTransform* t) {
  return linear(in, out, t, [](const GeodXY& p, const GeodTransform& x) { return GeodXY{p.x * x.factor, p.y * x.factor}; });
}

int Geod_TransformOffset(const GeodXY& in, GeodXY* out, const GeodTransform* t) {
  return linear(in, out, t,
                [](const GeodXY& p, const GeodTransform& x) { return GeodXY{p.x + x.offsetX, p.y + x.offsetY}; });
}

int Geod_TransformAffine(const GeodXY& in, GeodXY* out, const GeodTransform* t) {
  // Scales first, so the offsets are in T's plane units: factor 2 with offsets (10, -5) takes (3,
  // 4) to (16, 3). invertLinear relies on this order.
  return linear(in, out, t, [](const GeodXY& p, const GeodTransform& x) {
    return GeodXY{x.factor * p.x + x.offsetX, x.factor * p.y + x.offsetY};
  });
}

int Geod_TransformAffine2(const GeodXY& in, GeodXY* out, const GeodTransform* t) {
  // The raster set-ups give y a factor of its own; x and y share nothing but the order, scale and
  // then offset.
  return linear(in, out, t, [](const GeodXY& p, const GeodTransform& x) {
    return GeodXY{x.factor * p.x + x.offsetX, x.yFactor * p.y + x.offsetY};
  });
}

// Unlike the functions built on linear(), this applies no rotation and rejects results beyond
// kIntLimit.
int Geod_TransformLinear(const GeodXY& in, GeodXY* out, const GeodTransform* t) {
  if (!out || !t) return 1;
  const GeodXY p{t->factor * in.x + t->offsetX, t->factor * in.y + t->offsetY};
  // Written as negated comparisons so that NaN, which fails every comparison, is rejected too;
  // *out then keeps its old value.
  if (!(std::fabs(p.x) <= kIntLimit) || !(std::fabs(p.y) <= kIntLimit)) return 1;
  *out = p;
  return 0;
}

int Geod_TransformViaGeo(const GeodXY& in, GeodXY* out, const GeodTransform* t) { return viaGeo(in, out, t, false); }

int Geod_TransformViaGeoDatum(const GeodXY& in, GeodXY* out, const GeodTransform* t) {
  return viaGeo(in, out, t, true);
}

// Hands the point over as it is, because Geod_PlaneToGeo and Geod_GeoToPlane deal with rotation
// themselves; turning it here as well would rotate it twice.
int Geod_TransformViaDatum(const GeodXY& in, GeodXY* out, const GeodTransform* t) {
  if (!out || !t) return 1;
  GeodGeoPoint geo;
  if (Geod_PlaneToGeo(in, &geo, t->source) != 0) return 1;
  if (t->datumShiftFailed || Geod_DatumShiftPoint(geo, &geo, t->datumShift) != 0) return 1;
  GeodXY p;
  if (Geod_GeoToPlane(geo, &p, t->target) != 0) return 1;
  *out = p;
  return 0;
}

int Geod_TransformGeographic(const GeodXY& in, GeodXY* out, const GeodTransform* t) {
  if (!out || !t) return 1;
  GeodGeoPoint geo;
  GeodXY p;
  // The second conversion runs only if the first succeeded, so geo is never read unset.
  if (Geod_PlaneToGeographic(in, &geo, t->source) != 0 || Geod_GeographicToPlane(geo, &p, t->target) != 0) return 1;
  *out = p;
  return 0;
}

int Geod_TransformCaToCa(const GeodXY& in, GeodXY* out, const GeodTransform* t) {
  if (!out || !t) return 1;
  GeodGeoPoint geo;
  GeodXY p;
  if (Geod_PlaneToCa(in, &geo, t->source) != 0 || Geod_CaToPlane(geo, &p, t->target) != 0) return 1;
  *out = p;
  return 0;
}
