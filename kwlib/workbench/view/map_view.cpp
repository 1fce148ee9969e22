/*
 * Converts points between integer geographic angles and a cell's Mercator plane.
 * MapView_SetupProjection derives the factors, window corners and clip limits, and the conversion
 * routines read those factors, so it has to run before them. MapView_SetFrame sets up the view's
 * frame projection and then projects the origin through it to get the reference point that
 * MapView_ProjectOffsetPoint uses. The table routines work from centreOrdinate in angle units, the
 * exact ones from exactCentreOrdinate in radians; exactOnly tells MapView_GeoToPlaneChosen which
 * kind to use.
 */
#include "kwlib/workbench/view/map_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kwlib/geometry/fx_trig.h"

namespace kwlib::workbench {
namespace {

constexpr double kEccentricitySquared = 0.006694379990141317;
constexpr double kOneMinusE2 = 0.9933056200098587;
constexpr double kEquatorRadius = 6378137.0;
constexpr double kUnitsPerRadian = 2147483648.0 / std::numbers::pi;
// 2^31 units are 180 degrees, so 0x3C800000 is 968 / 2048 of that: 85.078125 degrees.
constexpr std::int32_t kTableLimit = 0x3C800000;
// 2^30 units are 90 degrees, the latitude of a pole.
constexpr std::int32_t kHalfTurn = 1 << 30;
constexpr std::int32_t kFirstSize = 1000;
constexpr double kDefaultScale = 1000000;

std::int32_t truncatedUnits(double degrees) { return static_cast<std::int32_t>(degrees * kViewUnitsPerDegree); }

std::int32_t clampTruncate(double value, double low, double high) {
  return static_cast<std::int32_t>(std::clamp(value, low, high));
}

// Second sizes that let the window's half-size span 32767 plane units.
void deriveSecondSizes(MapViewProjection* p) {
  const auto derive = [](std::int32_t low, std::int32_t high) {
    // The larger side counts, in paper millimetres. A half of 2000 gives 16383 units per metre,
    // hence 32766 units at the edge; a half of 500 would give 65534 and is capped at 32767.
    const std::int32_t half = std::max(high, -low);
    return half > 0 ? std::min(32767000 / half, 32767) : 32767;
  };
  p->secondWidth = derive(p->deviceExtent[0], p->deviceExtent[2]);
  p->secondHeight = derive(p->deviceExtent[1], p->deviceExtent[3]);
}

}  // namespace

void MapView_SetupProjection(MapViewProjection* p, double scale, std::int32_t centreLongitude,
                             std::int32_t centreLatitude, std::int32_t firstWidth, std::int32_t firstHeight,
                             std::int32_t secondWidth, std::int32_t secondHeight) {
  // The flag is an input kept in the structure itself, so it has to be saved across the reset on
  // the next line.
  const bool centreScale = p->centreLatitudeScale;
  *p = MapViewProjection{};
  p->centreLatitudeScale = centreScale;
  p->scale = scale <= 0 ? 1 : scale;
  p->centreLongitude = centreLongitude;
  p->centreLatitude = centreLatitude;
  p->firstWidth = firstWidth;
  p->firstHeight = firstHeight;
  p->secondWidth = secondWidth;
  p->secondHeight = secondHeight;
  for (ViewPoint& corner : p->corners) corner = {centreLongitude, centreLatitude};

  const double phi = centreLatitude * std::numbers::pi / 2147483648.0;
  const double k = 1.0 / std::sqrt(1.0 - kEccentricitySquared * std::sin(phi) * std::sin(phi));
  const double n = kEquatorRadius * k;
  const double effective = centreScale ? p->scale * std::cos(phi) : p->scale;
  // n is the ellipsoid's radius of curvature across the meridian; n * k * k * (1 - e^2) is the
  // radius along it.
  p->metresAlongMeridian = n * k * k * kOneMinusE2 / effective;
  p->metresAlongParallel = n * std::cos(phi) / effective;

  const std::int32_t hw = (firstWidth + 1) / 2, hh = (firstHeight + 1) / 2;
  // Near a pole the cosine can make metresAlongParallel tiny and the quotient huge, so it is
  // capped before the cast to an integer.
  const double halfLongitude = std::min(hw * 0.001 / p->metresAlongParallel * kUnitsPerRadian, 2147483647.0);
  const auto halfUnits = static_cast<std::int64_t>(halfLongitude);
  p->corners[0].x = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(centreLongitude) - halfUnits, INT32_MIN, INT32_MAX));
  p->corners[1].x = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(centreLongitude) + halfUnits, INT32_MIN, INT32_MAX));
  // These latitudes are a first estimate from the meridian radius. They feed the vertical extents
  // that deriveSecondSizes reads here and are replaced by Mercator latitudes further down.
  const double halfLatitude = hh * 0.001 / p->metresAlongMeridian * kUnitsPerRadian;
  p->corners[0].y = clampTruncate(centreLatitude - halfLatitude, -kHalfTurn, kHalfTurn);
  p->corners[1].y = clampTruncate(centreLatitude + halfLatitude, -kHalfTurn, kHalfTurn);
  const auto extent = [](double angleUnits, double metres) {
    return Fx_Round(angleUnits / kUnitsPerRadian * 1000 * metres);
  };
  p->deviceExtent[0] = extent(double(p->corners[0].x) - centreLongitude, p->metresAlongParallel);
  p->deviceExtent[2] = extent(double(p->corners[1].x) - centreLongitude, p->metresAlongParallel);
  p->deviceExtent[1] = extent(double(p->corners[0].y) - centreLatitude, p->metresAlongMeridian);
  p->deviceExtent[3] = extent(double(p->corners[1].y) - centreLatitude, p->metresAlongMeridian);
  // When either size is below 1 both are derived; the plane factors below multiply by them, so
  // this comes first.
  if (p->secondWidth < 1 || p->secondHeight < 1) deriveSecondSizes(p);

  // Plane units per angle unit. Both axes use the parallel's scale, because a Mercator plane
  // stretches equally in both directions. At the equator with scale 1000000 and size 5000 a radian
  // is 5000 * 6.378137 = 31890.685 units, so one degree of longitude is about 556.6.
  p->geoToPlaneX = p->secondWidth * p->metresAlongParallel / kUnitsPerRadian;
  p->geoToPlaneY = p->secondHeight * p->metresAlongParallel / kUnitsPerRadian;
  p->planeToGeoX = 1.0 / p->geoToPlaneX;
  p->planeToGeoY = 1.0 / p->geoToPlaneY;

  p->exactCentreOrdinate = Fx_MercatorYExact(centreLatitude);
  p->corners[0].y = Fx_MercatorLatExact(p->exactCentreOrdinate - hh * 0.001 / p->metresAlongParallel);
  p->corners[1].y = Fx_MercatorLatExact(p->exactCentreOrdinate + hh * 0.001 / p->metresAlongParallel);
  p->deviceExtent[1] = -hh;
  p->deviceExtent[3] = hh;
  if (centreLatitude > -kTableLimit && centreLatitude < kTableLimit) {
    p->centreOrdinate = Fx_Round(p->exactCentreOrdinate * kUnitsPerRadian);
    p->exactOnly = false;
  } else {
    p->centreOrdinate = static_cast<std::int32_t>(0x80000000u);
    p->exactOnly = true;
  }
  if (p->secondWidth < 1 || p->secondHeight < 1) deriveSecondSizes(p);

  // Low sides round up and high sides down, so the clip rectangle stays inside the window: -2499.6
  // becomes -2499 and 2499.6 becomes 2499. The ordinates are in radians, hence the extra
  // kUnitsPerRadian for y.
  p->clip[0] = static_cast<std::int32_t>(std::ceil((double(p->corners[0].x) - centreLongitude) * p->geoToPlaneX));
  p->clip[1] = static_cast<std::int32_t>(
      std::ceil((Fx_MercatorYExact(p->corners[0].y) - p->exactCentreOrdinate) * p->geoToPlaneY * kUnitsPerRadian));
  p->clip[2] = static_cast<std::int32_t>(std::floor((double(p->corners[1].x) - centreLongitude) * p->geoToPlaneX));
  p->clip[3] = static_cast<std::int32_t>(
      std::floor((Fx_MercatorYExact(p->corners[1].y) - p->exactCentreOrdinate) * p->geoToPlaneY * kUnitsPerRadian));
}

void MapView_Init(MapView* view, bool perspective) {
  *view = MapView{};
  MapView_SetupProjection(&view->main, kDefaultScale, 0, 0, kFirstSize, kFirstSize, 5000, 5000);
  MapView_SetupProjection(&view->frame, kDefaultScale, 0, 0, kFirstSize, kFirstSize, 5000, 5000);
  view->work.reserve(16);
  view->perspective = perspective;
}

void MapView_Free(MapView* view) {
  view->work.clear();
  view->work.shrink_to_fit();
}

void MapView_SetFrame(MapView* view, double originLongitude, double originLatitude, double standardLatitude,
                      double scale, double size) {
  view->originLongitude = originLongitude;
  view->originLatitude = originLatitude;
  view->standardLatitude = standardLatitude;
  view->frameScale = scale;
  view->frameSize = size;
  const auto sizeUnits = static_cast<std::int32_t>(size);
  // The projection is centred on the origin's longitude but on the standard latitude, so the scale
  // factors are computed at the latter. A fractional scale is cut first: 0.5 becomes 0 and then
  // counts as 1.
  MapView_SetupProjection(&view->frame, std::trunc(scale), truncatedUnits(originLongitude),
                          truncatedUnits(standardLatitude), kFirstSize, kFirstSize, sizeUnits, sizeUnits);
  const ViewPoint origin{truncatedUnits(originLongitude), truncatedUnits(originLatitude)};
  MapView_GeoToPlaneChosen(&view->frame, 1, &origin, &view->reference);
}

// Takes everything from the source except the five frame values and the work buffer, then rebuilds
// the frame from the view's own values. The source's frame.centreLatitudeScale does come across,
// since MapView_SetupProjection keeps that flag.
void MapView_ResetFrame(MapView* view, const MapView* source) {
  const double values[5] = {view->originLongitude, view->originLatitude, view->standardLatitude, view->frameScale,
                            view->frameSize};
  std::vector<std::uint32_t> work = std::move(view->work);
  *view = *source;
  view->work = std::move(work);
  MapView_SetFrame(view, values[0], values[1], values[2], values[3], values[4]);
}

void MapView_ProjectOffsetPoint(const MapView* view, ViewPoint in, ViewPoint* out) {
  // The frame is centred on the origin's longitude, so reference.x is 0 after MapView_SetFrame;
  // with reference.y 300 an input y of 100 becomes plane y 200.
  const ViewPoint plane{in.x - view->reference.x, view->reference.y - in.y};
  MapView_PlaneToGeoExact(&view->frame, 1, &plane, out);
}

void MapView_PlaneToGeo(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out) {
  for (std::uint32_t i = 0; i < n; ++i) {
    out[i].x = Fx_Round(in[i].x * p->planeToGeoX + p->centreLongitude);
    out[i].y = Fx_MercatorLat(Fx_Round(in[i].y * p->planeToGeoY + p->centreOrdinate));
  }
}

void MapView_PlaneToGeoExact(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out) {
  for (std::uint32_t i = 0; i < n; ++i) {
    out[i].x = Fx_Round(in[i].x * p->planeToGeoX + p->centreLongitude);
    // These extremes are the marks MapView_GeoToPlaneExact writes for the poles, where the
    // Mercator ordinate has no finite value.
    if (in[i].y <= -2147483647) out[i].y = -kHalfTurn;
    else if (in[i].y == 2147483647) out[i].y = kHalfTurn;
    else out[i].y = Fx_MercatorLatExact(in[i].y * p->planeToGeoY / kUnitsPerRadian + p->exactCentreOrdinate);
  }
}

void MapView_GeoToPlane(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out) {
  for (std::uint32_t i = 0; i < n; ++i) {
    // The difference is taken in double, since two 32-bit longitudes can lie further apart than 32
    // bits hold.
    out[i].x = Fx_Round((double(in[i].x) - p->centreLongitude) * p->geoToPlaneX);
    out[i].y = Fx_Round((double(Fx_MercatorY(in[i].y)) - p->centreOrdinate) * p->geoToPlaneY);
  }
}

void MapView_GeoToPlaneDouble(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, double* x, double* y) {
  for (std::uint32_t i = 0; i < n; ++i) {
    x[i] = (double(in[i].x) - p->centreLongitude) * p->geoToPlaneX;
    y[i] = (double(Fx_MercatorY(in[i].y)) - p->centreOrdinate) * p->geoToPlaneY;
  }
}

void MapView_GeoToPlaneExact(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out) {
  for (std::uint32_t i = 0; i < n; ++i) {
    out[i].x = Fx_Round((double(in[i].x) - p->centreLongitude) * p->geoToPlaneX);
    if (in[i].y >= kHalfTurn) out[i].y = 2147483647;
    else if (in[i].y <= -kHalfTurn) out[i].y = -2147483647;
    else out[i].y = Fx_Round((Fx_MercatorYExact(in[i].y) - p->exactCentreOrdinate) * p->geoToPlaneY * kUnitsPerRadian);
  }
}

void MapView_GeoToPlaneFast(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::int32_t latitude = in[i].y;
    // The unchecked lookup is called just inside the table's range; other points go one by one
    // through the exact formula.
    if (latitude > -kTableLimit && latitude < kTableLimit) {
      out[i].x = Fx_Round((double(in[i].x) - p->centreLongitude) * p->geoToPlaneX);
      out[i].y = Fx_Round((double(Fx_MercatorYUnchecked(latitude)) - p->centreOrdinate) * p->geoToPlaneY);
    } else {
      MapView_GeoToPlaneExact(p, 1, &in[i], &out[i]);
    }
  }
}

void MapView_GeoToPlaneChosen(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out) {
  if (p->exactOnly) MapView_GeoToPlaneExact(p, n, in, out);
  else MapView_GeoToPlaneFast(p, n, in, out);
}

}  // namespace kwlib::workbench
