#pragma once
// The web-map tile services behind a document's charts: the thirteen
// providers with their command names, grids and deepest zoom levels; the
// numbering of tiles on the spherical and ellipsoidal Mercator grids and on
// the degree grid of "yandex static"; and the address of a tile. Pure
// arithmetic: the fetch thread and the tests share it.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

namespace webmap {

enum class TileGrid { SphericalMercator, EllipsoidalMercator, DegreeGrid };

struct WebMapProvider {
  int number;              // 1..13
  const char* name;        // the "WebMap*1" word
  TileGrid grid;
  int deepestZoom;
  bool https;              // the default scheme
};

inline constexpr int kProviderCount = 13;
inline constexpr int kYandexStatic = 2;
inline constexpr int kHere = 13;
inline constexpr int kTileSizePixels = 256;
// Zoom levels 0..20 each have a scale denominator in the document's table.
inline constexpr int kTileScaleCount = 21;
inline constexpr int kLowestTileZoom = 6;
inline constexpr double kEarthRadiusM = 6378137.0;
inline constexpr double kEllipsoidEccentricitySquared = 0.006694380004260925;
// 256 / (2π × 6378137): pixels per metre at zoom 0.
inline constexpr double kPixelsPerMetreAtZoom0 = 6.388019798183263e-6;

// The providers in number order.
const std::array<WebMapProvider, kProviderCount>& Providers();
// null for numbers outside 1..13.
const WebMapProvider* ProviderByNumber(int number);
// 0 when the text names no provider (compared exactly).
int ProviderNumber(std::string_view name);
// "" for 0 and numbers outside 1..13.
std::string_view ProviderName(int number);

// The scale denominator of zoom levels 0..20: 589824000 halved per level, the last rounded down.
const std::array<double, kTileScaleCount>& TileScaleTable();

// The tile that holds the point (radians): column and row. False where the
// grid has no tile (beyond the degree grid's last band, an unknown provider).
bool GeoToTile(const GeodGeoPoint& point, int& column, int& row, int provider, int zoom);

// A tile's corners and its picture size in pixels. The degree grid's size
// comes from the display projection set to the zoom level's scale around the
// tile; the Mercator grids' tiles are 256 × 256.
struct TileFootprint {
  GeodGeoPoint northWest;
  GeodGeoPoint southEast;
  int width = 0;
  int height = 0;
};
bool TileToGeo(int column, int row, const GeodProjection& display, TileFootprint& footprint, int provider, int zoom,
               double scale);

// The degree grid of "yandex static" at a zoom level, in arc seconds:
// the longitude step, and the five latitude bands from the equator north
// with their steps, rows and (whole-row) upper limits.
struct StaticGridBand {
  double lowerArcSec;
  double upperArcSec;
  double stepArcSec;
  int rows;
};
struct StaticGridSteps {
  double longitudeStepArcSec;
  std::array<StaticGridBand, 5> bands;
};
StaticGridSteps StaticGrid(int zoom);

// Where each provider's tiles are fetched from. The paths and queries are
// fixed; the scheme and host are settings, a host holding "%d" where the
// provider numbers its hosts. An empty host gives an empty address.
struct TileServers {
  std::array<std::string, kProviderCount> schemes;
  std::array<std::string, kProviderCount> hosts;
  std::string hereToken;
  std::string hereAppId;
};
// The defaults: the providers' schemes, no hosts, the built-in token and identifier.
TileServers DefaultTileServers();
// The defaults overridden by the workbench's "WebMap" settings ("Scheme<n>",
// "Host<n>", "HereToken", "HereAppId").
TileServers TileServersFromSettings();

// The tile's address: nothing for a provider without addresses ("yandex
// static", numbers outside 1..13), "" when the provider has no host set.
std::optional<std::string> TileAddress(const TileServers& servers, int provider, int zoom, int column, int row);

}  // namespace webmap
