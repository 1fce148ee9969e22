// Mercator raster (code Mc): an image whose pixels lie on a spherical Mercator
// grid. The record's centre is the raster's north-west corner; with a non-zero
// mode the plane units are pixels.

#include <cmath>
#include <numbers>

#include "support/geodesy/detail/mercator_ops.h"
#include "support/geodesy/detail/projection_ellipsoid.h"
#include "support/geodesy/detail/record_header.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_stages.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

using geod_detail::kPi;
// Degrees are read through 57.295779 rather than 180/π; stored rasters are
// placed by it, so it stays.
constexpr double kG = kGeodRasterDegreeFactor / 180.0 * kPi;
// The smallest width or height in pixels that Geod_InitRasterMercator takes; both sizes become
// divisors there.
constexpr double kMinSize = 1e-12;
// The mode a new raster gets. It is non-zero, so the plane conversions take their pixel branch.
constexpr std::uint32_t kModeCreated = 1;

double radiusOf(const GeodProjection& r) { return r.params.f64(geod_slot::kRasterRadius); }
std::uint32_t modeOf(const GeodProjection& r) { return r.params.u32(geod_slot::kRasterMode); }
using geod_detail::slot;

// The east-west distance from the raster's west edge brought within half a
// world of it, so that a point just across 180° lands beside the raster and
// not a world away.
double wrapEastWest(double dx, double radius) {
  // The factor kG belongs here because Geod_RasterMercatorForward multiplies longitudes by it: a
  // full turn of longitude there is exactly this many metres.
  const double world = 2 * kPi * radius * kG;
  // A zero, negative or NaN radius would make fmod return NaN, so the distance is handed back as
  // it came.
  if (!(world > 0.0) || !std::isfinite(dx)) return dx;
  // The result lies in [-world/2, world/2). With a world of 100, a distance of 90 gives fmod(140,
  // 100) = 40 and then -10; -60 gives -10, lifted to 90 by the next line, and then 40.
  double rel = std::fmod(dx + world / 2, world);
  if (rel < 0.0) rel += world;
  return rel - world / 2;
}

}  // namespace

// Metres on the sphere, x linear in longitude and y the logarithm of the tangent. The longitude is
// not wrapped here; Geod_RasterGeoToPixel and Geod_RasterMercatorToPlane do that for themselves.
// On failure out is untouched.
int Geod_RasterMercatorForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& r) {
  if (!out) return 1;
  GeodGeoPoint p = geo;
  Geod_RemoveOffset(&p, r);
  // Written as a negation so that a NaN latitude is refused too. At the poles the logarithm would
  // run off to infinity.
  if (!(std::fabs(p.lat) < kPi / 2)) return 1;
  const double radius = radiusOf(r);
  const double x = radius * p.lon * kG;
  const double y = radius * std::log(std::tan((p.lat * kG + kPi / 2) / 2));
  if (!std::isfinite(x) || !std::isfinite(y)) return 1;
  out->x = x;
  out->y = y;
  return 0;
}

// Undoes the forward steps in reverse order: divide by the radius, invert the logarithm, take kG
// out again and only then put the offset back. A zero radius is refused because it is the divisor.
int Geod_RasterMercatorInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& r) {
  const double radius = radiusOf(r);
  if (!geo || radius == 0.0) return 1;
  GeodGeoPoint p;
  p.lon = (in.x / radius) * 180.0 / kGeodRasterDegreeFactor / kPi;
  p.lat = (2 * std::atan(std::exp(in.y / radius)) - kPi / 2) * 180.0 / kGeodRasterDegreeFactor / kPi;
  Geod_AddOffset(&p, r);
  *geo = p;
  return 0;
}

// Input is in metres while originA and originB are millimetres, hence the factor 1000. Plane y
// grows southward from the raster's north edge, so the northing difference changes sign.
int Geod_RasterMercatorToPlane(const GeodXY& in, GeodXY* out, const GeodProjection& r) {
  if (!out || !(r.scale >= 1.0)) return 1;
  const double radius = radiusOf(r);
  double c = in.x * 1000.0 - r.originA;
  // Both differences are taken before out is written, so in and out may be the same object.
  const double b = in.y * 1000.0 - r.originB;
  const std::uint32_t mode = modeOf(r);
  const double world = 2 * kPi * radius * kG * 1000.0;
  if (mode != 0) {
    const double perPixelX = slot(r, geod_slot::kRasterMetresPerPixelX);
    const double perPixelY = slot(r, geod_slot::kRasterMetresPerPixelY);
    if (perPixelX == 0.0 || perPixelY == 0.0) return 1;
    // A point more than half a world west of the corner is moved one world east. Points far to the
    // east are left alone, and a record with wrapping switched off skips the step.
    if (mode != kGeodRasterModeWrapOff && c < -kPi * radius * 1000.0) c += world;
    out->x = c / (perPixelX * 1000.0);
    out->y = -b / (perPixelY * 1000.0);
  } else {
    if (c < -1150.0 / slot(r, geod_slot::kRasterMetresPerPixelX)) c += world;
    // Millimetres on the ground, divided by the scale, times units per millimetre: at scale 50000
    // and 4 units per mm, a point 1000 m east gives 4 * 1000000 / 50000 = 80 units.
    out->x = r.unitsPerMm * c / r.scale;
    out->y = -b * r.unitsPerMm / r.scale;
  }
  return 0;
}

// The inverse of Geod_RasterMercatorToPlane, except that a world added there is not taken off
// again: such a point comes back one world further east.
int Geod_PlaneToRasterMercator(const GeodXY& in, GeodXY* out, const GeodProjection& r) {
  if (!out || !(r.unitsPerMm >= 0.0001)) return 1;
  const GeodXY plane = in;
  if (modeOf(r) != 0) {
    out->x = plane.x * slot(r, geod_slot::kRasterMetresPerPixelX) + r.originA * 0.001;
    out->y = r.originB * 0.001 - slot(r, geod_slot::kRasterMetresPerPixelY) * plane.y;
  } else {
    // Metres per plane unit. At scale 50000 and 4 units per mm this is 12.5, so 80 units are 1000
    // m.
    const double f = r.scale * 0.001 / r.unitsPerMm;
    out->x = plane.x * f + r.originA * 0.001;
    out->y = r.originB * 0.001 - plane.y * f;
  }
  return 0;
}

// Returns 2 for a bad south-west latitude, 3 for its longitude, 4 for a size and 1 for the rest.
// The record is filled step by step, so after a failure it may be partly set and must not be used.
// The radius goes in first because the forward projection needs it.
int Geod_InitRasterMercator(const GeodGeoPoint& southWest, const GeodGeoPoint& northEast, double widthPx,
                            double heightPx, double scale, double unitsPerMm, GeodProjection* out) {
  if (!out) return 1;
  *out = GeodProjection{};
  GeodProjection& r = *out;
  if (!geod_detail::latitudeBelow(southWest.lat, kPi / 2)) return 2;
  if (!geod_detail::latitudeBelow(southWest.lon, 2 * kPi)) return 3;
  r.params.setF64(geod_slot::kRasterRadius, kGeodRasterRadius);
  // The record's centre is the north-west corner.
  geod_detail::setRecordHeader(r, kGeodCodeMc, "W84", scale, unitsPerMm, northEast.lat, southWest.lon);

  GeodXY sw, ne, nw;
  if (Geod_RasterMercatorForward(southWest, &sw, r) != 0 || Geod_RasterMercatorForward(northEast, &ne, r) != 0)
    return 1;
  if (!(widthPx >= kMinSize) || !(heightPx >= kMinSize)) return 4;
  // Metres per pixel from the projected corners: 1000 m across 500 pixels gives 2.
  r.params.setF64(geod_slot::kRasterMetresPerPixelX, (ne.x - sw.x) / widthPx);
  r.params.setF64(geod_slot::kRasterMetresPerPixelY, (ne.y - sw.y) / heightPx);
  r.params.setF64(geod_slot::kRasterSouthWestX, sw.x);
  r.params.setF64(geod_slot::kRasterSouthWestY, sw.y);
  if (Geod_RasterMercatorForward({r.centreLat, r.centreLon}, &nw, r) != 0) return 1;
  r.originA = nw.x * 1000.0;
  r.originB = nw.y * 1000.0;
  r.params.setF64(geod_slot::kRasterPixelFactorX, 1.0);
  // Pixel rows count northward from the south edge and plane rows southward from the north edge;
  // the factor -1 together with the stored height turns one into the other.
  r.params.setF64(geod_slot::kRasterPixelFactorY, -1.0);
  r.params.setF64(geod_slot::kRasterHeight, heightPx);
  // A box whose east longitude is not greater than its west one, such as one written across 180°,
  // is refused here. The width also divides in the last step.
  if (!(ne.x > sw.x)) return 1;
  // From here on plane units are pixels. With scale 50000, 500 pixels and 1000 m, units per mm
  // become 50000 * 500 * 0.001 / 1000 = 25, and the mode 0 formula then gives the same 2 m per
  // unit.
  r.params.setU32(geod_slot::kRasterMode, kModeCreated);
  // Plane units become pixels.
  r.unitsPerMm = scale * widthPx * 0.001 / (ne.x - sw.x);
  return 0;
}

int Geod_RasterGeoToPixel(const GeodGeoPoint& geo, GeodXY* pixel, const GeodProjection& r) {
  GeodXY m;
  if (!pixel || Geod_RasterMercatorForward(geo, &m, r) != 0) return 1;
  const double perPixelX = slot(r, geod_slot::kRasterMetresPerPixelX);
  const double perPixelY = slot(r, geod_slot::kRasterMetresPerPixelY);
  if (perPixelX == 0.0 || perPixelY == 0.0) return 1;
  // Measured from the west edge, so a raster reaching across 180° still gives neighbouring pixels
  // for points on both sides.
  pixel->x = wrapEastWest(m.x - slot(r, geod_slot::kRasterSouthWestX), radiusOf(r)) / perPixelX;
  pixel->y = (m.y - slot(r, geod_slot::kRasterSouthWestY)) / perPixelY;
  return 0;
}

// A null geo or a zero radius is caught by Geod_RasterMercatorInverse. The longitude is not
// wrapped and may pass 180°.
int Geod_RasterPixelToGeo(const GeodXY& pixel, GeodGeoPoint* geo, const GeodProjection& r) {
  const GeodXY m{slot(r, geod_slot::kRasterSouthWestX) + pixel.x * slot(r, geod_slot::kRasterMetresPerPixelX),
                 slot(r, geod_slot::kRasterSouthWestY) + pixel.y * slot(r, geod_slot::kRasterMetresPerPixelY)};
  return Geod_RasterMercatorInverse(m, geo, r);
}

int Geod_RasterPixelToPlane(const GeodXY& pixel, GeodXY* plane, const GeodProjection& r) {
  if (!plane || !(r.scale >= 1.0)) return 1;
  const GeodXY p = pixel;
  plane->x = slot(r, geod_slot::kRasterPixelFactorX) * p.x;
  // For a raster 400 pixels high, pixel row 100 from the south becomes plane row -100 + 400 = 300
  // from the north.
  plane->y = slot(r, geod_slot::kRasterPixelFactorY) * p.y + slot(r, geod_slot::kRasterHeight);
  return 0;
}

int Geod_RasterPlaneToPixel(const GeodXY& plane, GeodXY* pixel, const GeodProjection& r) {
  const double factorX = slot(r, geod_slot::kRasterPixelFactorX);
  const double factorY = slot(r, geod_slot::kRasterPixelFactorY);
  // The x factor must be positive, but the y factor need only be non-zero, since it is -1 in a new
  // raster.
  if (!pixel || !(factorX >= 0.0001) || factorY == 0.0) return 1;
  const GeodXY p = plane;
  pixel->x = p.x / factorX;
  pixel->y = (p.y - slot(r, geod_slot::kRasterHeight)) / factorY;
  return 0;
}

namespace geod_detail {

// Expects r->scale to hold the new scale already. Going from 50000 to 100000 doubles the metres
// per pixel, in step with the units per mm, which stay as they are.
int rasterSetScale(double oldScale, GeodProjection* r) {
  if (oldScale == 0.0) return 1;
  const double ratio = r->scale / oldScale;
  r->params.setF64(geod_slot::kRasterMetresPerPixelX, slot(*r, geod_slot::kRasterMetresPerPixelX) * ratio);
  r->params.setF64(geod_slot::kRasterMetresPerPixelY, slot(*r, geod_slot::kRasterMetresPerPixelY) * ratio);
  return 0;
}

// The raster moves with its centre: the south-west corner follows.
int rasterSetCentre(const GeodGeoPoint& centre, GeodProjection* r) {
  GeodXY m;
  if (Geod_RasterMercatorForward(centre, &m, *r) != 0) return 1;
  const double originA = m.x * 1000.0;
  const double originB = m.y * 1000.0;
  r->params.setF64(geod_slot::kRasterSouthWestX,
                   slot(*r, geod_slot::kRasterSouthWestX) + (originA - r->originA) / 1000.0);
  r->params.setF64(geod_slot::kRasterSouthWestY,
                   slot(*r, geod_slot::kRasterSouthWestY) + (originB - r->originB) / 1000.0);
  // The origin is replaced after the corner has moved, because the corner's shift is measured from
  // the old origin.
  r->originA = originA;
  r->originB = originB;
  r->centreLat = centre.lat;
  r->centreLon = centre.lon;
  return 0;
}

// The longitude's value is not read: a given pointer switches wrapping off, and null just asks for
// the state. A mode 0 record is not changed. The result reports the mode before the call, 0 for
// modes 1 and 2.
int rasterSetWrapLongitude(const double* lon, GeodProjection* r) {
  const std::uint32_t previous = modeOf(*r);
  if (previous != 0 && lon) r->params.setU32(geod_slot::kRasterMode, kGeodRasterModeWrapOff);
  return previous == 1 || previous == 2 ? 0 : static_cast<int>(kGeodRasterModeWrapOff);
}

// The shift is in plane units, so at 2 m per pixel dx = 10 moves the raster 20 m east and dy = 10
// moves it 20 m south.
int rasterShiftCentre(int dx, int dy, GeodProjection* r) {
  const GeodXY origin{r->originA / 1000.0, r->originB / 1000.0};
  const GeodXY southWest{slot(*r, geod_slot::kRasterSouthWestX), slot(*r, geod_slot::kRasterSouthWestY)};
  GeodXY po, ps;
  if (Geod_RasterMercatorToPlane(origin, &po, *r) != 0 || Geod_RasterMercatorToPlane(southWest, &ps, *r) != 0)
    return 1;
  po = {po.x + dx, po.y + dy};
  ps = {ps.x + dx, ps.y + dy};
  GeodXY newOrigin, newSouthWest;
  GeodGeoPoint centre;
  // All conversions run on the old record, and its fields are written after the last one succeeds,
  // so a failure leaves the raster where it was.
  if (Geod_PlaneToRasterMercator(po, &newOrigin, *r) != 0 || Geod_PlaneToRasterMercator(ps, &newSouthWest, *r) != 0 ||
      Geod_RasterMercatorInverse(newOrigin, &centre, *r) != 0)
    return 1;
  r->originA = newOrigin.x * 1000.0;
  r->originB = newOrigin.y * 1000.0;
  r->params.setF64(geod_slot::kRasterSouthWestX, newSouthWest.x);
  r->params.setF64(geod_slot::kRasterSouthWestY, newSouthWest.y);
  r->centreLat = centre.lat;
  r->centreLon = centre.lon;
  return 0;
}

}  // namespace geod_detail
