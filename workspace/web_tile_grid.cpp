#include "workspace/web_tile_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "appcore/shell/settings_store.h"
#include "support/geodesy/projection_ops.h"

namespace webmap {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kArcSecRad = kPi / (180.0 * 3600.0);
constexpr int kInverseIterations = 15;
constexpr double kInverseTolerance = 1e-9;
// The degree grid's bands (degrees from the equator) and their steps in
// units of 2^(18 − z) arc seconds; the longitude step is 10 units.
constexpr std::array<double, 6> kBandLimitsDeg = {0, 39, 58, 67, 74, 82};
constexpr std::array<double, 5> kBandStepUnits = {6, 4, 3, 2, 1};
constexpr double kLongitudeStepUnits = 10;
constexpr const char* kSettingsSection = "WebMap";
// The "here" service's access token and application identifier until the settings name others.
constexpr const char* kDefaultHereToken = "3b7c0d914e6a5f28c1d09e7b4a6f3d21";
constexpr const char* kDefaultHereAppId = "plumbTrek";

constexpr std::array<WebMapProvider, kProviderCount> kProviders = {{
    {1, "osm", TileGrid::SphericalMercator, 19, false},
    {2, "yandex static", TileGrid::DegreeGrid, 18, false},
    {3, "yandex", TileGrid::EllipsoidalMercator, 18, false},
    {4, "yandex sat", TileGrid::EllipsoidalMercator, 19, false},
    {5, "yandex public", TileGrid::EllipsoidalMercator, 19, true},
    {6, "google sat", TileGrid::SphericalMercator, 19, false},
    {7, "wikimapia", TileGrid::SphericalMercator, 18, false},
    {8, "2gis", TileGrid::SphericalMercator, 18, false},
    {9, "rosreestr", TileGrid::SphericalMercator, 19, false},
    {10, "rosreestr map", TileGrid::SphericalMercator, 19, false},
    {11, "rosreestr adr", TileGrid::SphericalMercator, 19, false},
    {12, "esri", TileGrid::SphericalMercator, 18, false},
    {13, "here", TileGrid::SphericalMercator, 19, false},
}};

double eccentricity() { return std::sqrt(kEllipsoidEccentricitySquared); }

// (1 − e sin φ) / (1 + e sin φ) raised to e/2.
double ellipsoidFactor(double lat) {
  const double e = eccentricity();
  const double s = e * std::sin(lat);
  return std::pow((1 - s) / (1 + s), e / 2);
}

// Mercator northing of the grid, metres.
double mercatorY(double lat, TileGrid grid) {
  if (grid == TileGrid::SphericalMercator) return kEarthRadiusM * std::log(std::tan(kPi / 4 + lat / 2));
  return -kEarthRadiusM * std::log(std::tan((kPi / 2 - lat) / 2) / ellipsoidFactor(lat));
}

double mercatorLatitude(double y, TileGrid grid) {
  if (grid == TileGrid::SphericalMercator) return 2 * std::atan(std::exp(y / kEarthRadiusM)) - kPi / 2;
  const double t = std::exp(-y / kEarthRadiusM);
  double lat = kPi / 2 - 2 * std::atan(t);
  for (int i = 0; i < kInverseIterations; ++i) {
    const double next = kPi / 2 - 2 * std::atan(t * ellipsoidFactor(lat));
    const double change = std::fabs(next - lat);
    lat = next;
    if (change <= kInverseTolerance) break;
  }
  return lat;
}

// Pixels per metre at the zoom level.
double pixelsPerMetre(int zoom) { return std::ldexp(kPixelsPerMetreAtZoom0, zoom); }
double halfWorldTiles(int zoom) { return std::ldexp(1.0, zoom - 1); }

bool mercatorGeoToTile(const GeodGeoPoint& point, int& column, int& row, TileGrid grid, int zoom) {
  const double x = kEarthRadiusM * point.lon;
  const double y = mercatorY(point.lat, grid);
  const double fx = halfWorldTiles(zoom) + pixelsPerMetre(zoom) * x / kTileSizePixels;
  const double fy = halfWorldTiles(zoom) - pixelsPerMetre(zoom) * y / kTileSizePixels;
  if (!std::isfinite(fx) || !std::isfinite(fy)) return false;
  column = static_cast<int>(fx);
  row = static_cast<int>(fy);
  return true;
}

void mercatorTileToGeo(int column, int row, TileGrid grid, int zoom, TileFootprint& footprint) {
  const double k = pixelsPerMetre(zoom);
  const double west = (column - halfWorldTiles(zoom)) * kTileSizePixels / k;
  const double north = (halfWorldTiles(zoom) - row) * kTileSizePixels / k;
  const double span = kTileSizePixels / k;
  footprint.northWest = {mercatorLatitude(north, grid), west / kEarthRadiusM};
  footprint.southEast = {mercatorLatitude(north - span, grid), (west + span) / kEarthRadiusM};
  footprint.width = footprint.height = kTileSizePixels;
}

// The band of a latitude (arc seconds from the equator, not negative); -1 above the last.
int bandOf(const StaticGridSteps& grid, double latArcSec) {
  for (int i = 0; i < static_cast<int>(grid.bands.size()); ++i)
    if (latArcSec <= grid.bands[static_cast<std::size_t>(i)].upperArcSec) return i;
  return -1;
}

bool staticGeoToTile(const GeodGeoPoint& point, int& column, int& row, int zoom) {
  const StaticGridSteps grid = StaticGrid(zoom);
  const double lat = std::fabs(point.lat) / kArcSecRad;
  const int band = bandOf(grid, lat);
  if (band < 0) return false;
  int rows = 0;
  for (int i = 0; i < band; ++i) rows += grid.bands[static_cast<std::size_t>(i)].rows;
  const StaticGridBand& at = grid.bands[static_cast<std::size_t>(band)];
  const int northward = rows + static_cast<int>(std::lround((lat - at.lowerArcSec) / at.stepArcSec));
  const int eastward = static_cast<int>(std::lround(std::fabs(point.lon) / kArcSecRad / grid.longitudeStepArcSec));
  row = point.lat < 0 ? -northward : northward;
  column = point.lon < 0 ? -eastward : eastward;
  return true;
}

bool staticTileToGeo(int column, int row, const GeodProjection& display, TileFootprint& footprint, int zoom,
                     double scale) {
  const StaticGridSteps grid = StaticGrid(zoom);
  int rest = std::abs(row);
  const StaticGridBand* band = nullptr;
  for (const StaticGridBand& candidate : grid.bands) {
    if (rest <= candidate.rows) {
      band = &candidate;
      break;
    }
    rest -= candidate.rows;
  }
  if (!band) return false;
  const double sign = row < 0 ? -1 : 1;
  const double lat = sign * (band->lowerArcSec + rest * band->stepArcSec) * kArcSecRad;
  const double lon = column * grid.longitudeStepArcSec * kArcSecRad;
  const double halfLat = band->stepArcSec * kArcSecRad / 2;
  const double halfLon = grid.longitudeStepArcSec * kArcSecRad / 2;
  footprint.northWest = {lat + halfLat, lon - halfLon};
  footprint.southEast = {lat - halfLat, lon + halfLon};
  GeodProjection around = display;
  if (Geod_SetCentre({lat, lon}, &around) != 0) return false;
  Geod_SetScale(scale, &around);
  GeodXY northWest;
  GeodXY southEast;
  if (Geod_GeoToPlane(footprint.northWest, &northWest, around) != 0 ||
      Geod_GeoToPlane(footprint.southEast, &southEast, around) != 0)
    return false;
  footprint.width = static_cast<int>(std::lround(std::fabs(southEast.x - northWest.x)));
  footprint.height = static_cast<int>(std::lround(std::fabs(southEast.y - northWest.y)));
  return true;
}

std::string format(const char* pattern, auto... values) {
  char buffer[256];
  const int length = std::snprintf(buffer, sizeof buffer, pattern, values...);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(std::min<int>(length, sizeof buffer - 1))) : "";
}

// printf's "%lg" without the locale's decimal sign.
std::string general(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

// The host with its number in place of "%d" (a plain replacement: the
// setting is never a format).
std::string numberedHost(std::string host, int number) {
  const std::size_t at = host.find("%d");
  if (at != std::string::npos) host.replace(at, 2, std::to_string(number));
  return host;
}

// The export box of provider 9: the tile in spherical Web Mercator metres.
std::string exportBox(int zoom, int column, int row) {
  const double k = pixelsPerMetre(zoom);
  const double h = halfWorldTiles(zoom);
  const double size = kTileSizePixels;
  return general((column - h) * size / k) + "," + general((h - row - 1) * size / k) + "," +
         general((column + 1 - h) * size / k) + "," + general((h - row) * size / k);
}

// The path and query of the tile and its host number (-1: the host is not numbered).
std::string tilePath(const TileServers& servers, int provider, int z, int x, int y, int& hostNumber) {
  hostNumber = -1;
  switch (provider) {
    case 1: return format("/%d/%d/%d.png", z, x, y);
    case 3:
    case 4:
      hostNumber = 2 * (x % 2) + (y % 2) + 1;
      return format(provider == 3 ? "/tiles?l=map&x=%d&y=%d&z=%d" : "/tiles?l=sat&x=%d&y=%d&z=%d", x, y, z);
    case 5: return format("/?l=mpskl&x=%d&y=%d&z=%d", x, y, z);
    case 6:
      hostNumber = (x + 2 * y) % 2;
      return format("/vt/lyrs=s&hl=ru&x=%d%s&y=%d&z=%d", x, (y >= 10000 && y < 100000) ? "&s=" : "", y, z);
    case 7: hostNumber = (x % 4) + 4 * (y % 4); return format("/?lng=1&x=%d&y=%d&zoom=%d", x, y, z);
    case 8: hostNumber = (x + y) % 5; return format("/tiles?v=1112&x=%d&y=%d&z=%d", x, y, z);
    case 9:
      return "/arcgis/rest/services/Cadastre/Cadastre/MapServer/export?dpi=96&format=png32&bbox=" +
             exportBox(z, x, y) + "&bboxSR=102100&imageSR=102100&size=256,256&f=image";
    case 10: return format("/arcgis/rest/services/BaseMaps/BaseMap/MapServer/tile/%d/%d/%d", z, y, x);
    case 11: return format("/arcgis/rest/services/BaseMaps/Anno/MapServer/tile/%d/%d/%d", z, y, x);
    case 12: return format("/ArcGIS/rest/services/World_Imagery/MapServer/tile/%d/%d/%d.jpg", z, y, x);
    case 13:
      return format("/maptiler/v2/maptile/newest/satellite.day/%d/%d/%d/256/png8?lg=RUS", z, x, y) + "&token=" +
             servers.hereToken + "&appId=" + servers.hereAppId;
    default: return {};
  }
}

}  // namespace

const std::array<WebMapProvider, kProviderCount>& Providers() { return kProviders; }

const WebMapProvider* ProviderByNumber(int number) {
  return number >= 1 && number <= kProviderCount ? &kProviders[static_cast<std::size_t>(number - 1)] : nullptr;
}

int ProviderNumber(std::string_view name) {
  for (const WebMapProvider& provider : kProviders)
    if (name == provider.name) return provider.number;
  return 0;
}

std::string_view ProviderName(int number) {
  const WebMapProvider* provider = ProviderByNumber(number);
  return provider ? provider->name : "";
}

const std::array<double, kTileScaleCount>& TileScaleTable() {
  static const std::array<double, kTileScaleCount> table = [] {
    std::array<double, kTileScaleCount> scales{};
    double scale = 589824000.0;
    for (double& entry : scales) {
      entry = std::floor(scale);
      scale /= 2;
    }
    return scales;
  }();
  return table;
}

StaticGridSteps StaticGrid(int zoom) {
  const double unit = std::ldexp(1.0, 18 - zoom);
  StaticGridSteps grid{};
  grid.longitudeStepArcSec = kLongitudeStepUnits * unit;
  double lower = 0;
  for (std::size_t i = 0; i < grid.bands.size(); ++i) {
    const double step = kBandStepUnits[i] * unit;
    const int rows = static_cast<int>((kBandLimitsDeg[i + 1] * 3600.0 - lower) / step);
    grid.bands[i] = {lower, lower + rows * step, step, rows};
    lower = grid.bands[i].upperArcSec;
  }
  return grid;
}

bool GeoToTile(const GeodGeoPoint& point, int& column, int& row, int provider, int zoom) {
  const WebMapProvider* found = ProviderByNumber(provider);
  if (!found) return false;
  if (found->grid == TileGrid::DegreeGrid) return staticGeoToTile(point, column, row, zoom);
  return mercatorGeoToTile(point, column, row, found->grid, zoom);
}

bool TileToGeo(int column, int row, const GeodProjection& display, TileFootprint& footprint, int provider, int zoom,
               double scale) {
  const WebMapProvider* found = ProviderByNumber(provider);
  if (!found) return false;
  if (found->grid == TileGrid::DegreeGrid) return staticTileToGeo(column, row, display, footprint, zoom, scale);
  mercatorTileToGeo(column, row, found->grid, zoom, footprint);
  return true;
}

TileServers DefaultTileServers() {
  TileServers servers;
  for (const WebMapProvider& provider : kProviders)
    servers.schemes[static_cast<std::size_t>(provider.number - 1)] = provider.https ? "https" : "http";
  servers.hereToken = kDefaultHereToken;
  servers.hereAppId = kDefaultHereAppId;
  return servers;
}

TileServers TileServersFromSettings() {
  TileServers servers = DefaultTileServers();
  const appcore::SettingsStore& settings = appcore::AppSettings();
  for (std::size_t i = 0; i < servers.hosts.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    servers.schemes[i] = settings.readString(kSettingsSection, "Scheme" + number, servers.schemes[i]);
    servers.hosts[i] = settings.readString(kSettingsSection, "Host" + number, servers.hosts[i]);
  }
  servers.hereToken = settings.readString(kSettingsSection, "HereToken", servers.hereToken);
  servers.hereAppId = settings.readString(kSettingsSection, "HereAppId", servers.hereAppId);
  return servers;
}

std::optional<std::string> TileAddress(const TileServers& servers, int provider, int zoom, int column, int row) {
  if (!ProviderByNumber(provider) || provider == kYandexStatic) return std::nullopt;
  int hostNumber = -1;
  const std::string path = tilePath(servers, provider, zoom, column, row, hostNumber);
  const std::size_t index = static_cast<std::size_t>(provider - 1);
  const std::string& host = servers.hosts[index];
  if (host.empty()) return std::string();
  return servers.schemes[index] + "://" + (hostNumber >= 0 ? numberedHost(host, hostNumber) : host) + path;
}

}  // namespace webmap
