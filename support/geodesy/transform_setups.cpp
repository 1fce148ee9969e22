// The set-ups of the transform builder, one direction at a time.

#include <cmath>
#include <numbers>
#include <string>

#include "support/geodesy/angles.h"
#include "support/geodesy/detail/mercator_ops.h"
#include "support/geodesy/detail/transform_setups.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"
#include "support/geodesy/detail/projection_math.h"

namespace geod_detail {

namespace {

using geod_detail::kPi;
constexpr double kMinTargetScale = 1.0;
constexpr double kMinSourceUnits = 0.00001;
constexpr double kMinPairUnits = 0.0001;
constexpr double kMinRasterHeight = 0.0001;

using geod_detail::slot;
using geod_detail::kOf;
std::string datumOf(const GeodProjection& r) { return std::string(geodDatumText(r)); }

int pivotSlot(const GeodProjection& r) {
  if (r.code == kGeodCodeRm) return geod_slot::kMercatorPivotX;
  if (r.code == kGeodCodeTs) return geod_slot::kStereoPivotX;
  return 0;
}

bool finite(const GeodTransform& t) {
  return std::isfinite(t.factor) && std::isfinite(t.offsetX) && std::isfinite(t.offsetY);
}

double lonSpan(const GeodProjection& r) { return std::fabs(r.geoBounds[3] - r.geoBounds[1]); }

// Offsets of a Mercator plane are kept within half a world, unless wrapping is
// off or either record spans half the world or more (a chart that big must
// keep its own place).
void wrapOffset(GeodTransform* t, double k, double u) {
  if (Geod_IsWrapDisabled() || !(lonSpan(t->source) < kPi) || !(lonSpan(t->target) < kPi)) return;
  const double world = 2 * kPi * k * u;
  if (!(world > 0.0) || !std::isfinite(t->offsetX)) return;
  t->offsetX -= world * std::floor(t->offsetX / world + 0.5);
}

// The plane position of a Mercator point (abscissa, ordinate in map mm) on r.
GeodXY mercatorPlaneAt(double abscissa, double ordinate, const GeodProjection& r) {
  return {(abscissa - r.originA) * r.unitsPerMm, (r.originB - ordinate) * r.unitsPerMm};
}

// A Mercator record at centre with the main latitude, scale, units and
// ellipsoid of like, on datum.
int mercatorLike(const GeodProjection& like, const GeodGeoPoint& centre, const char* datum, GeodProjection* out) {
  const double a = slot(like, geod_slot::kMercatorAxis);
  const double e = slot(like, geod_slot::kMercatorEccentricity);
  const double inverseFlattening = 1.0 / (1.0 - std::sqrt(1.0 - e * e));
  return Geod_InitMercator(centre.lat, centre.lon, slot(like, geod_slot::kMercatorMainLatitude), like.scale,
                           like.unitsPerMm, datum, a, inverseFlattening, out);
}

// Mercator S to Mercator R (same or other datum): the map of abscissae and
// ordinates, with the y offset set so that S's centre lands where R puts it.
bool setupMercatorPair(const GeodProjection& s, const GeodProjection& r, GeodTransform* t) {
  if (!(r.scale >= kMinTargetScale) || !(s.unitsPerMm >= kMinPairUnits)) return false;
  const double b = kOf(r) / kOf(s);
  t->factor = b * r.unitsPerMm / s.unitsPerMm;
  const GeodXY offset = mercatorPlaneAt(b * s.originA, b * s.originB, r);
  t->offsetX = offset.x;
  t->offsetY = (r.originB - Geod_MercatorOrdinate(s.centreLat, r)) * r.unitsPerMm;
  wrapOffset(t, kOf(r), r.unitsPerMm);
  return finite(*t);
}

GeodTransformFunction linearMercator(GeodTransform* t) {
  const GeodProjection& s = t->source;
  const GeodProjection& r = t->target;
  const double kS = kOf(s), kT = kOf(r), uS = s.unitsPerMm, uT = r.unitsPerMm;
  GeodTransformFunction function = nullptr;
  if (s.centreLat == r.centreLat && s.centreLon == r.centreLon) {
    if (!(r.scale >= kMinTargetScale) || !(uS >= kMinSourceUnits)) return nullptr;
    t->factor = uT * kT / (uS * kS);
    function = Geod_TransformScale;
  } else if (slot(s, geod_slot::kMercatorMainLatitude) == slot(r, geod_slot::kMercatorMainLatitude) &&
             s.scale == r.scale && uS == uT) {
    t->offsetX = (s.originA - r.originA) * uT;
    t->offsetY = (r.originB - s.originB) * uT;
    wrapOffset(t, kT, uT);
    function = Geod_TransformOffset;
  } else {
    const double b = kT / kS;
    t->factor = b * uT / uS;
    const GeodXY offset = mercatorPlaneAt(b * s.originA, b * s.originB, r);
    t->offsetX = offset.x;
    t->offsetY = offset.y;
    wrapOffset(t, kT, uT);
    function = Geod_TransformAffine;
  }
  return finite(*t) ? function : nullptr;
}

// Sg, MU, Bl, Cp, Sc: planes of one projection differ by their centres
// (origins), scales and units. Offsets are first found in S's plane units.
GeodTransformFunction linearMetric(GeodTransform* t) {
  const GeodProjection& s = t->source;
  const GeodProjection& r = t->target;
  if (!Geod_SameParameters(s, r)) return nullptr;
  const bool transverse = s.code == kGeodCodeSg || s.code == kGeodCodeMU;
  // Gauss-Krüger planes of two zones are not linearly related.
  if (transverse && slot(s, geod_slot::kTmCentralMeridian) != slot(r, geod_slot::kTmCentralMeridian)) return nullptr;
  const double uS = s.unitsPerMm, sS = s.scale;
  if (s.centreLat == r.centreLat && s.centreLon == r.centreLon) {
    if (!(r.scale >= kMinTargetScale) || !(uS >= kMinSourceUnits)) return nullptr;
    t->factor = sS * r.unitsPerMm / (r.scale * uS);
    return finite(*t) ? Geod_TransformScale : nullptr;
  }
  double offsetX = (s.originB - r.originB) * uS / sS;
  double offsetY = (r.originA - s.originA) * uS / sS;
  if (transverse) {
    // Other false eastings and northings move every point alike.
    const double k = s.code == kGeodCodeMU ? 0.9996 : 1.0;
    offsetX -= uS * (slot(s, geod_slot::kTmFalseEasting) - slot(r, geod_slot::kTmFalseEasting)) * 1000.0 * k / sS;
    offsetY -= uS * (slot(r, geod_slot::kTmFalseNorthing) - slot(s, geod_slot::kTmFalseNorthing)) * 1000.0 / sS;
  }
  GeodTransformFunction function = Geod_TransformOffset;
  if (sS != r.scale || uS != r.unitsPerMm) {
    if (!(r.scale >= kMinTargetScale) || !(uS >= kMinSourceUnits)) return nullptr;
    t->factor = sS * r.unitsPerMm / (r.scale * uS);
    offsetX *= t->factor;
    offsetY *= t->factor;
    function = Geod_TransformAffine;
  }
  t->offsetX = offsetX;
  t->offsetY = offsetY;
  return finite(*t) ? function : nullptr;
}

// The middle of a geographic box, across 180° when the east corner lies west
// of the west one.
GeodGeoPoint middleOf(const GeodGeoBox& b) {
  double sum = b.lon1 + b.lon2;
  if (b.lon2 <= b.lon1) sum += 2 * kPi;
  return {(b.lat1 + b.lat2) / 2, Geod_WrappedLongitude(sum / 2)};
}

bool shiftPoint(const std::string& from, const std::string& to, const GeodGeoPoint& in, GeodGeoPoint* out) {
  GeodDatumShift shift;
  if (Geod_SetupDatumShift(from.c_str(), to.c_str(), &shift) != 0) return false;
  return Geod_DatumShiftPoint(in, out, shift) == 0;
}

}  // namespace

void clearTransform(const GeodProjection& source, const GeodProjection& target, GeodTransform* t) {
  *t = GeodTransform{};
  t->source = source;
  t->target = target;
}

bool setupRotation(GeodTransform* t) {
  t->rotationFlags = 0;
  const GeodProjection& s = t->source;
  const GeodProjection& r = t->target;
  if (s.rotation != 0.0) {
    const int pivot = pivotSlot(s);
    if (pivot == 0) return false;
    t->sourcePivot = {slot(s, pivot), slot(s, pivot + 8)};
    t->cosSource = std::cos(s.rotation);
    t->negSinSource = -std::sin(s.rotation);
    t->rotationFlags |= kGeodTransformSourceRotated;
  }
  if (r.rotation != 0.0) {
    const int pivot = pivotSlot(r);
    if (pivot == 0) return false;
    t->targetPivot = {slot(r, pivot), slot(r, pivot + 8)};
    t->cosTarget = std::cos(r.rotation);
    t->sinTarget = std::sin(r.rotation);
    t->rotationFlags |= kGeodTransformTargetRotated;
  }
  return true;
}

void setupMercator2(GeodTransform* t) {
  const GeodProjection& s = t->source;
  const GeodProjection& r = t->target;
  const double f = kOf(r) / kOf(s);
  t->factor = f * r.unitsPerMm / s.unitsPerMm;
  const GeodXY offset = mercatorPlaneAt(f * s.originA, f * s.originB, r);
  t->offsetX = offset.x;
  t->offsetY = offset.y;
}

void invertLinear(const GeodTransform& forward, GeodTransform* reverse) {
  reverse->factor = 1.0 / forward.factor;
  reverse->offsetX = -forward.offsetX / forward.factor;
  reverse->offsetY = -forward.offsetY / forward.factor;
}

// The raster's x axis maps linearly onto the Mercator abscissa; its y axis
// (spherical Mercator) only nearly onto the ellipsoidal ordinate, so y gets
// the mean factor over the raster's height.
bool setupRasterToMercator(GeodTransform* t) {
  const GeodProjection& s = t->source;
  const GeodProjection& r = t->target;
  const GeodXY southWest{slot(s, geod_slot::kRasterSouthWestX), slot(s, geod_slot::kRasterSouthWestY)};
  GeodGeoPoint southWestGeo;
  GeodXY southWestPlane;
  if (Geod_RasterMercatorInverse(southWest, &southWestGeo, s) != 0 ||
      Geod_RasterMercatorToPlane(southWest, &southWestPlane, s) != 0)
    return false;
  const double height = southWestPlane.y;
  if (!(height >= kMinRasterHeight)) return false;
  GeodXY southWestT, centreT;
  if (Geod_MercatorPlaneFromGeo(southWestGeo, &southWestT, r) != 0 ||
      Geod_MercatorPlaneFromGeo({s.centreLat, s.centreLon}, &centreT, r) != 0)
    return false;
  const double ratio = kOf(r) / (slot(s, geod_slot::kRasterRadius) * 1000.0) * s.scale;
  t->yFactor = std::fabs(southWestT.y - centreT.y) / height;
  t->factor = r.unitsPerMm * ratio / s.unitsPerMm;
  t->offsetX = centreT.x;
  t->offsetY = centreT.y;
  if (geodDatumText(s) != geodDatumText(r)) {
    // The raster's grid is on WGS 84: fold in the map from a WGS 84 Mercator
    // like the target to the target itself.
    GeodProjection w84;
    if (mercatorLike(r, {r.centreLat, r.centreLon}, "W84", &w84) != 0) return false;
    w84.geoBounds = r.geoBounds;
    w84.params.setU32(geod_slot::kMercatorLocalShift, r.params.u32(geod_slot::kMercatorLocalShift));
    GeodTransformFunction function = nullptr;
    GeodTransform fold;
    if (Geod_MakeTransform(w84, r, &function, &fold) != 0) return false;
    const double o = fold.factor;
    t->offsetX = o * t->offsetX + fold.offsetX;
    t->offsetY = o * t->offsetY + fold.offsetY;
    t->factor *= o;
    t->yFactor *= o;
  }
  return std::isfinite(t->yFactor) && finite(*t);
}

bool setupMercatorToRaster(GeodTransform* t) {
  GeodTransform exchanged;
  clearTransform(t->target, t->source, &exchanged);
  if (!setupRasterToMercator(&exchanged)) return false;
  if (exchanged.factor == 0.0 || exchanged.yFactor == 0.0) return false;
  t->factor = 1.0 / exchanged.factor;
  t->yFactor = 1.0 / exchanged.yFactor;
  t->offsetX = -exchanged.offsetX / exchanged.factor;
  t->offsetY = -exchanged.offsetY / exchanged.yFactor;
  return finite(*t);
}

bool setupDatumChange(GeodTransform* t) {
  const std::string from = datumOf(t->source), to = datumOf(t->target);
  if (Geod_SetupDatumShift(from.c_str(), to.c_str(), &t->datumShift) != 0) return false;
  const GeodGeoPoint centre{t->source.centreLat, t->source.centreLon};
  GeodGeoPoint shifted;
  if (Geod_DatumShiftPoint(centre, &shifted, t->datumShift) != 0) return false;
  t->datumDelta = {shifted.lat - centre.lat, shifted.lon - centre.lon};
  t->sourceCentre = centre;
  return true;
}

// A point given on S's datum has other coordinates on T's; near the window
// that difference is one constant, so a Mercator record like T moved by it
// draws S's coordinates where T draws the same ground: an affine map.
bool setupLocalShift(const GeodGeoBox& bounds, GeodTransform* t) {
  const GeodProjection& s = t->source;
  const GeodProjection& r = t->target;
  std::string from = datumOf(s);
  const std::string to = datumOf(r);
  GeodGeoPoint m = middleOf(bounds);
  GeodGeoPoint firstLeg{0.0, 0.0};
  if (from != "W84" && to != "W84") {
    GeodGeoPoint w84;
    if (!shiftPoint(from, "W84", m, &w84)) return false;
    firstLeg = {m.lat - w84.lat, m.lon - w84.lon};
    m = w84;
    from = "W84";
  }
  GeodGeoPoint shifted;
  if (!shiftPoint(from, to, m, &shifted)) return false;
  const GeodGeoPoint centre{r.centreLat + (m.lat - shifted.lat) + firstLeg.lat,
                            r.centreLon + (m.lon - shifted.lon) + firstLeg.lon};
  GeodProjection moved;
  if (mercatorLike(r, centre, to.c_str(), &moved) != 0) return false;
  return setupMercatorPair(s, moved, t);
}

GeodTransformFunction setupLinear(GeodTransform* t) {
  switch (t->source.code) {
    case kGeodCodeRm:
      return linearMercator(t);
    case kGeodCodeSg:
    case kGeodCodeMU:
    case kGeodCodeBl:
    case kGeodCodeCp:
    case kGeodCodeSc:
      return linearMetric(t);
    default:
      return nullptr;
  }
}

// Offsets below a plane unit are no move.
bool changesNothing(GeodTransformFunction function, const GeodTransform& t) {
  const bool noOffset = std::fabs(t.offsetX) < 1.0 && std::fabs(t.offsetY) < 1.0;
  if (function == Geod_TransformScale) return t.factor == 1.0;
  if (function == Geod_TransformOffset) return noOffset;
  if (function == Geod_TransformAffine) return t.factor == 1.0 && noOffset;
  return false;
}

bool setupGrid(GeodTransform* t) {
  const GeodProjection& s = t->source;
  const auto forward = s.code == kGeodCodeCa ? Geod_CaToPlane : Geod_GeographicToPlane;
  GeodXY p;
  return forward({s.geoBounds[0], s.geoBounds[1]}, &p, t->target) == 0 &&
         forward({s.geoBounds[2], s.geoBounds[3]}, &p, t->target) == 0;
}

// A failing shift set-up still chooses the datum function: its points then
// fail instead of landing a datum shift away.
GeodTransformFunction setupViaGeographic(GeodTransform* t) {
  const std::string from = datumOf(t->source), to = datumOf(t->target);
  if (from == to) return Geod_TransformViaGeo;
  t->datumShiftFailed = Geod_SetupDatumShift(from.c_str(), to.c_str(), &t->datumShift) != 0 ? 1 : 0;
  return Geod_TransformViaGeoDatum;
}

}  // namespace geod_detail
