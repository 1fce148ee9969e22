/*
 * Maps geographic points onto a rotated pixel plane and back. The constructor picks the ellipsoid
 * and works out the factor m_k; SetView then fixes the offsets m_x0 and m_y0, on which both
 * directions depend. The offsets are built from the factor, so a new scale or main latitude must
 * run computeFactor first and placeCentre second. Window bounds are worked out once, in SetWindow,
 * from the projection as it stands then.
 */
#include "export/package_runtime/geo_mercator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMinScale = 1;
constexpr double kMaxScale = 1e10;
constexpr double kMostMainLat = 82.0 * kPi / 180.0;
constexpr int kInverseSteps = 30;
// What pixel → geographic answers for the longitude when the factor is 0.
constexpr double kNoFactorLongitude = 1.8444492273895866e19;

struct RuntimeDatum {
  const char* name;
  double a;
  double inverseFlattening;
};

// The run-time's own ellipsoids; searched from the last row.
constexpr RuntimeDatum kRuntimeDatums[] = {
    {"PUK", 6378245.0, 298.3},
    {"W72", 6378135.0, 298.26},
    {"W84", 6378137.0, 298.25722356311},
};

const RuntimeDatum& runtimeDatum(const char* name) {
  constexpr std::size_t rows = std::size(kRuntimeDatums);
  for (std::size_t i = rows; i-- > 0;)
    if (name && std::strcmp(kRuntimeDatums[i].name, name) == 0) return kRuntimeDatums[i];
  // The default is whatever row stands last, so a new datum must go above it.
  return kRuntimeDatums[rows - 1];
}

// Sines of 0° to 90°, made once at the first construction of a view.
const std::array<double, 91>& sineTable() {
  static const std::array<double, 91> table = [] {
    std::array<double, 91> t{};
    for (int d = 0; d <= 90; ++d) t[static_cast<std::size_t>(d)] = std::sin(d * kPi / 180.0);
    t[90] = 1.0;
    return t;
  }();
  return table;
}

bool fitsInt32(double v) { return v >= -2147483648.0 && v <= 2147483647.0; }

}  // namespace

jGeo::jGeo() { sineTable(); }

bool jGeo::CopyPoint(std::int32_t*, std::int32_t*) const { return true; }

bool jGeo::ConvertTo(double lat, double lon, PointSink& sink) const {
  std::int32_t x = 0, y = 0;
  if (!GeoToPixel(lat, lon, &x, &y)) return false;
  sink.Point(x, y);
  return true;
}

double jGeo::SinDegrees(int degrees) {
  const auto& t = sineTable();
  int d = degrees % 360;
  // The remainder of a negative angle is negative in C++: -30 becomes 330.
  if (d < 0) d += 360;
  // The other three quarters fold onto the table: 210 gives -t[30], or -0.5.
  if (d <= 90) return t[static_cast<std::size_t>(d)];
  if (d <= 180) return t[static_cast<std::size_t>(180 - d)];
  if (d <= 270) return -t[static_cast<std::size_t>(d - 180)];
  return -t[static_cast<std::size_t>(360 - d)];
}

void jGeo::Rotate(int degrees, double* x, double* y) {
  if (degrees % 360 == 0) return;
  const double s = SinDegrees(degrees), c = CosDegrees(degrees);
  // Both results are worked out before either is stored, since each needs the old x and y.
  const double rx = *x * c - *y * s;
  const double ry = *x * s + *y * c;
  *x = rx;
  *y = ry;
}

void jGeo::SetRotation(double degrees) {
  // 359.6 rounds to 360 and becomes 0; -90 becomes 270.
  long whole = std::lround(degrees) % 360;
  if (whole < 0) whole += 360;
  m_rotation = static_cast<int>(whole);
  m_rotationRad = m_rotation * kPi / 180.0;
}

void jGeo::SetWindow(double x0, double y0, double x1, double y1) {
  m_window = {x0, y0, x1, y1};
  double north = -kPi, south = kPi, west = 2 * kPi, east = -2 * kPi;
  // Under a rotation the northernmost or westernmost point can lie at any corner, so all four are
  // tried.
  const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (const auto& corner : corners) {
    double lat = 0, lon = 0;
    PixelToGeo(corner[0], corner[1], &lat, &lon);
    north = std::max(north, lat);
    south = std::min(south, lat);
    west = std::min(west, lon);
    east = std::max(east, lon);
  }
  m_geoBounds = {north, west, south, east};
}

jGeoMercator::jGeoMercator(const char* datum, double mainLat, double scale, double pixelSize) {
  // One byte less than the array is copied and the array starts zeroed, so a longer name is cut
  // but still ends in 0.
  if (datum) std::strncpy(m_datum.data(), datum, m_datum.size() - 1);
  const RuntimeDatum& d = runtimeDatum(m_datum.data());
  const double f = 1.0 / d.inverseFlattening;
  m_a = d.a;
  // The squared eccentricity is 2f - f²; for W84 the root is about 0.0818.
  m_e = std::sqrt(2 * f - f * f);
  m_mainLat = mainLat;
  m_scale = scale;
  m_pixelSize = pixelSize;
  computeFactor();
}

void jGeoMercator::computeFactor() {
  const double s = std::sin(m_mainLat);
  // The semi-major axis over the root is the radius of curvature across the meridian; times the
  // cosine it is the radius of the parallel, and 1000 turns metres into millimetres. At main
  // latitude 0, W84 and scale 50000 the factor is 127562.74.
  m_k = std::cos(m_mainLat) * (m_a / m_scale) * 1000.0 / std::sqrt(1 - m_e * m_e * s * s);
}

double jGeoMercator::IsometricLatitude(double lat) const {
  const double es = m_e * std::sin(lat);
  // Gives 0 at the equator and grows without bound towards a pole.
  return std::log(std::tan(kPi / 4 + lat / 2) * std::pow((1 - es) / (1 + es), m_e / 2));
}

// Puts the centre on its screen point: the unrotated plane point of the
// screen point gives the offsets.
void jGeoMercator::placeCentre() {
  double ux = m_screenX, uy = m_screenY;
  Rotate(m_rotation, &ux, &uy);
  // The offsets are map millimetres. The signs differ because pixel y grows downwards while the
  // isometric latitude grows northwards.
  m_x0 = m_k * m_centreLon - ux / m_pixelSize;
  m_y0 = uy / m_pixelSize + m_k * IsometricLatitude(m_centreLat);
}

bool jGeoMercator::GeoToPlane(double lat, double lon, double* x, double* y) const {
  double px = (m_k * lon - m_x0) * m_pixelSize;
  double py = (m_y0 - m_k * IsometricLatitude(lat)) * m_pixelSize;
  // Turns the opposite way to PixelToGeo, so that the two undo each other.
  Rotate(360 - m_rotation, &px, &py);
  *x = px;
  *y = py;
  // The unrounded point is stored even when the answer is false. NaN fails both comparisons and so
  // gives false too.
  return fitsInt32(px) && fitsInt32(py);
}

bool jGeoMercator::GeoToPixel(double lat, double lon, std::int32_t* x, std::int32_t* y) const {
  double px = 0, py = 0;
  if (!GeoToPlane(lat, lon, &px, &py)) return false;
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  const double rx = std::round(px), ry = std::round(py);
  if (!fitsInt32(rx) || !fitsInt32(ry)) return false;
  *x = static_cast<std::int32_t>(rx);
  *y = static_cast<std::int32_t>(ry);
  return true;
}

bool jGeoMercator::PixelToGeo(double x, double y, double* lat, double* lon) const {
  Rotate(m_rotation, &x, &y);
  // Without this the divisions below would be by zero.
  if (m_k == 0) {
    *lon = kNoFactorLongitude;
    *lat = 0;
    return true;
  }
  *lon = (x / m_pixelSize + m_x0) / m_k;
  const double psi = (m_y0 - y / m_pixelSize) / m_k;
  const double t = std::exp(psi);
  // The latitude has no closed form on the ellipsoid. The spherical value is the first guess, and
  // each step puts the eccentricity term of the last guess back in.
  double phi = 2 * std::atan(t) - kPi / 2;
  // The angle of longitude that a tenth of a pixel covers; a smaller change ends the steps.
  const double limit = 0.1 / (m_pixelSize * m_k);
  for (int step = 0; step < kInverseSteps; ++step) {
    const double es = m_e * std::sin(phi);
    const double next = 2 * std::atan(t * std::pow((1 + es) / (1 - es), m_e / 2)) - kPi / 2;
    const double change = std::fabs(next - phi);
    phi = next;
    if (change < limit) break;
  }
  *lat = phi;
  return true;
}

bool jGeoMercator::Recentre() {
  const double cx = (m_window[0] + m_window[2]) / 2, cy = (m_window[1] + m_window[3]) / 2;
  double lat = 0, lon = 0;
  if (!PixelToGeo(cx, cy, &lat, &lon)) return false;
  // The cosine in the factor runs to 0 at the poles; the limit of 82° keeps it well above that.
  m_mainLat = std::clamp(lat, -kMostMainLat, kMostMainLat);
  computeFactor();
  placeCentre();
  return true;
}

bool jGeoMercator::SetScale(double scale) {
  // The negated range test also refuses NaN, as the one in SetView does.
  if (!(scale >= kMinScale && scale <= kMaxScale)) return false;
  m_scale = scale;
  computeFactor();
  placeCentre();
  return true;
}

bool jGeoMercator::SetView(double screenX, double screenY, double lat, double lon) {
  if (!(lat > -kPi / 2 && lat < kPi / 2)) return false;
  m_screenX = screenX;
  m_screenY = screenY;
  m_centreLat = lat;
  m_centreLon = lon;
  placeCentre();
  return true;
}
