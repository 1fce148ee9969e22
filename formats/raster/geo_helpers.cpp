#include "formats/raster/geo_helpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/geodesy/rhumb.h"

namespace {

constexpr double kStandardScales[] = {100,      250,      750,       1000,      2000,      2500,      4000,
                                      5000,     7500,     10000,     20000,     25000,     40000,     50000,
                                      75000,    80000,    100000,    200000,    250000,    300000,    500000,
                                      750000,   1000000,  2000000,   2250000,   4000000,   5000000,   10000000,
                                      25000000, 40000000, 50000000,  100000000, 250000000, 500000000};
static_assert(sizeof kStandardScales / sizeof kStandardScales[0] == 34, "34 standard scales");

constexpr int kDefaultScreenDpi = 96;
int g_screenDpi = kDefaultScreenDpi;

int nearestIndex(const GeodGeoPoint& point, const GeodGeoPoint* list, int count) {
  int best = -1;
  double bestDistance = 0.0;
  for (int i = 0; i < count; ++i) {
    double course = 0.0;
    double distance = 0.0;
    Geod_RhumbLine(point, list[i], &course, &distance);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

std::array<double, 4> Pic_GeoBoundingBox(const GeodGeoPoint* points, std::size_t count) {
  if (!points || count == 0) return {-9.0, 9.0, 9.0, -9.0};
  constexpr double pi = std::numbers::pi;
  double north = points[0].lat;
  double south = points[0].lat;
  double west = points[0].lon;
  double east = points[0].lon;
  bool anyNonNegative = false;
  bool anyNegative = false;
  double crossWest = 0.0;  // the smallest non-negative longitude
  double crossEast = 0.0;  // the largest negative longitude
  for (std::size_t i = 0; i < count; ++i) {
    const GeodGeoPoint& p = points[i];
    north = std::max(north, p.lat);
    south = std::min(south, p.lat);
    west = std::min(west, p.lon);
    east = std::max(east, p.lon);
    if (p.lon >= 0) {
      crossWest = anyNonNegative ? std::min(crossWest, p.lon) : p.lon;
      anyNonNegative = true;
    } else {
      crossEast = anyNegative ? std::max(crossEast, p.lon) : p.lon;
      anyNegative = true;
    }
  }
  if (east - west > pi) {
    if (!anyNonNegative) crossWest = pi;
    if (!anyNegative) crossEast = -pi;
    if (crossEast + 2 * pi - crossWest < east - west) {
      west = crossWest;
      east = crossEast;
    }
  }
  return {north, west, south, east};
}

GeodGeoPoint Pic_GeoExtent(const std::array<double, 4>& box) {
  double longitudes = box[3] - box[1];
  if (longitudes < 0) longitudes += 2 * std::numbers::pi;
  return {std::fabs(box[0] - box[2]), longitudes};
}

double Pic_RoundScale(double value) {
  for (double scale : kStandardScales) {
    if (scale >= value) return scale;
  }
  return kStandardScales[std::size(kStandardScales) - 1];
}

int Pic_NearestPoint(const GeodGeoPoint& point, const GeodGeoPoint* list, int count, GeodGeoPoint* out) {
  if (!list || count <= 0) return -1;
  const int best = nearestIndex(point, list, count);
  if (out) *out = list[best];
  return best;
}

void Pic_NearestToCorners(const GeodGeoPoint* list, int count, const GeodGeoPoint corners[2], int* first, int* second) {
  const bool empty = !list || count <= 0;
  if (first) *first = empty ? -1 : nearestIndex(corners[0], list, count);
  if (second) *second = empty ? -1 : nearestIndex(corners[1], list, count);
}

int Pic_GetScreenDpi() { return g_screenDpi; }
void Pic_SetScreenDpi(int dpi) { g_screenDpi = dpi > 0 ? dpi : kDefaultScreenDpi; }
