// CtxProc's coordinate conversions and the handle built-ins for datasets,
// borders and coordinates.

#include <strings.h>

#include <climits>
#include <cmath>
#include <string>

#include "appcore/dataset_handles.h"
#include "bridge/ctx_proc.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "formats/opener/chart_opener.h"
#include "formats/raster/picture_kinds.h"
#include "formats/raster/raster_picture.h"
#include "raster_view/raster_charts.h"
#include "formats/registry/chart_border.h"
#include "formats/registry/load_library.h"
#include "support/geodesy/datum_shift.h"
#include "support/geodesy/datum_table.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/projection_ops.h"

namespace {

constexpr double kHandleDegToRad = 0.017453292519943295;
constexpr double kHandleRadToDeg = 180.0 / 3.141592653589793;
constexpr std::int32_t kOpenExtentMin = -2147483638;
constexpr std::int32_t kOpenExtentMax = 2147483637;
// The ellipsoid of the transverse Mercator conversions without a datum.
constexpr int kDefaultGaussEllipsoid = 2;

std::int32_t roundedHalfAway(double value) {
  return static_cast<std::int32_t>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

// A script number cut toward zero to a 32-bit integer.
std::int32_t cutToInt(double value) {
  if (!(value > INT_MIN)) return INT_MIN;
  if (!(value < INT_MAX)) return INT_MAX;
  return static_cast<std::int32_t>(value);
}

void setExtent(ChTopology& topology, std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax) {
  topology.xmin = xmin;
  topology.ymin = ymin;
  topology.xmax = xmax;
  topology.ymax = ymax;
  topology.width = static_cast<std::int32_t>(static_cast<std::int64_t>(xmax) - xmin);
  topology.height = static_cast<std::int32_t>(static_cast<std::int64_t>(ymax) - ymin);
}

// The ellipsoid index of a datum code (its first six characters, any case);
// -1 when the table has no such datum.
int gaussEllipsoidOf(const std::string& datum, bool emptyIsDefault = true) {
  if (datum.empty() && emptyIsDefault) return kDefaultGaussEllipsoid;
  const GeodDatumRow* rows = Geod_GetDatumTable();
  for (int k = 0; k < Geod_GetDatumTableCount(); ++k)
    if (strncasecmp(rows[k].code, datum.c_str(), 6) == 0) return rows[k].ellipsoid;
  return -1;
}

}  // namespace

// --- Conversions of the frame ---------------------------------------------------------

bool CtxProc::GeoToPlane(double lat, double lon, double* x, double* y, bool view, _chart_* dataset) {
  if (lat >= 90 || lat <= -90) {
    ReportError("wrong latitude: %f", lat);
    return false;
  }
  if (!dataset && !(dataset = RequireActiveDataset())) return false;
  GeodGeoPoint geo{lat * kHandleDegToRad, lon * kHandleDegToRad};
  GeodXY plane;
  if ((view && (!m_document || !m_document->TransformDatum(dataset, geo, false))) ||
      Geod_GeoToPlane(geo, &plane, *dataset->projection) != 0) {
    ReportError("error converting coordinates: %g : %g", lat, lon);
    return false;
  }
  *x = plane.x;
  *y = plane.y;
  return true;
}

bool CtxProc::PlaneToGeo(double x, double y, double* lat, double* lon, bool view, _chart_* dataset) {
  if (!dataset && !(dataset = RequireActiveDataset())) return false;
  GeodGeoPoint geo;
  if (Geod_PlaneToGeo({x, y}, &geo, *dataset->projection) != 0 ||
      (view && (!m_document || !m_document->TransformDatum(dataset, geo, true)))) {
    ReportError("error converting coordinates: %g : %g", x, y);
    return false;
  }
  *lat = geo.lat * kHandleRadToDeg;
  *lon = geo.lon * kHandleRadToDeg;
  return true;
}

bool CtxProc::GeoToChartPoint(double lat, double lon, _xy_* point, bool view, _chart_* dataset) {
  double x = 0, y = 0;
  if (!GeoToPlane(lat, lon, &x, &y, view, dataset)) return false;
  const auto inRange = [](double v) { return v > -2147483648.0 && v < 2147483647.0; };
  if (!inRange(x) || !inRange(y)) {
    ReportError("error converting coordinates: %g : %g", x, y);
    return false;
  }
  *point = {roundedHalfAway(x), roundedHalfAway(y)};
  return true;
}

bool CtxProc::ChartPointToGeo(_xy_ point, double* lat, double* lon, bool view, _chart_* dataset) {
  return PlaneToGeo(point.x, point.y, lat, lon, view, dataset);
}

bool CtxProc::UnitsToChartPoint(double a, double b, _xy_* point, _chart_* dataset) {
  switch (m_unitsMode) {
    case 0: *point = {cutToInt(a), cutToInt(b)}; return true;
    case 1:
    case 2: return GeoToChartPoint(a, b, point, m_unitsMode == 2, dataset);
    default: return false;
  }
}

bool CtxProc::ChartPointToUnits(_xy_ point, double* a, double* b, _chart_* dataset) {
  switch (m_unitsMode) {
    case 0:
      *a = point.x;
      *b = point.y;
      return true;
    case 1:
    case 2: return ChartPointToGeo(point, a, b, m_unitsMode == 2, dataset);
    default: return false;
  }
}

// --- Borders -------------------------------------------------------------------------------

void CtxProc::SetWrapAndCentre(_chart_* dataset) {
  GeodProjection& projection = *dataset->projection;
  GeodGeoPoint centre;
  Geod_GetCentre(&centre, projection);
  const double west = projection.geoBounds[1];
  Geod_SetWrapLongitude(0, dataset->topology.xmin < 0 ? &west : &centre.lon, &projection);
  Geod_SetCentre(centre, &projection);
}

void CtxProc::RebaseGeographic(_chart_* dataset) {
  if (dataset->projection->code == kGeodCodeSd) Load_RebaseGeographicChart(dataset);
}

int CtxProc::FitBorder(std::uint32_t handle) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  const ChElementTables* tables = chart->topology.tables;
  if (!tables || (tables->nodes.live == 0 && tables->edges.live == 0)) return 0;
  ch_FitBorder(&chart->topology);
  double border[4];
  if (Load_GetChartGeoBorder(chart, border) == 0)
    for (int k = 0; k < 4; ++k) chart->projection->geoBounds[static_cast<std::size_t>(k)] = border[k];
  SetWrapAndCentre(chart);
  RebaseGeographic(chart);
  return 1;
}

int CtxProc::SetBorder(std::uint32_t handle, double a1, double a2, double a3, double a4) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  ChTopology& topology = chart->topology;
  if (m_unitsMode == 0) {
    // In chart units the corners come as (y, x) pairs.
    setExtent(topology, cutToInt(std::min(a2, a4)), cutToInt(std::min(a1, a3)), cutToInt(std::max(a2, a4)),
              cutToInt(std::max(a1, a3)));
    double border[4];
    if (Load_GetChartGeoBorder(chart, border) == 0)
      for (int k = 0; k < 4; ++k) chart->projection->geoBounds[static_cast<std::size_t>(k)] = border[k];
    SetWrapAndCentre(chart);
    return 1;
  }
  const bool view = m_unitsMode == 2;
  _xy_ first, second;
  if (!GeoToChartPoint(a1, a2, &first, view, chart) || !GeoToChartPoint(a3, a4, &second, view, chart)) return 0;
  const bool reversed = (topology.flags & kChTopoRingConvention) != 0;
  if (reversed) std::swap(first.y, second.y);
  const std::int32_t xmin = std::min({topology.xmin, first.x, second.x});
  const std::int32_t xmax = std::max({topology.xmax, first.x, second.x});
  const std::int32_t ymin = std::min({topology.ymin, first.y, second.y});
  const std::int32_t ymax = std::max({topology.ymax, first.y, second.y});
  setExtent(topology, xmin, ymin, xmax, ymax);
  double south = 0, west = 0, north = 0, east = 0;
  if (ChartPointToGeo({xmin, ymin}, &south, &west, view, chart) &&
      ChartPointToGeo({xmax, ymax}, &north, &east, view, chart)) {
    if (reversed) std::swap(south, north);
    chart->projection->geoBounds = {south * kHandleDegToRad, west * kHandleDegToRad, north * kHandleDegToRad,
                                    east * kHandleDegToRad};
  }
  SetWrapAndCentre(chart);
  RebaseGeographic(chart);
  return 1;
}

int CtxProc::OpenBorder(std::uint32_t handle) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  setExtent(chart->topology, kOpenExtentMin, kOpenExtentMin, kOpenExtentMax, kOpenExtentMax);
  Geod_SetWrapLongitude(0, nullptr, chart->projection);
  return 1;
}

int CtxProc::FindDatasets(double north, double west, double south, double east) {
  int array = 0;
  for (_chart_* chart = NextDocDataset(nullptr); chart; chart = NextDocDataset(chart)) {
    const auto& b = chart->projection->geoBounds;
    const double bNorth = std::max(b[0], b[2]) * kHandleRadToDeg, bSouth = std::min(b[0], b[2]) * kHandleRadToDeg;
    const double bWest = b[1] * kHandleRadToDeg, bEast = b[3] * kHandleRadToDeg;
    if (!(bSouth >= south && bNorth <= north && bEast >= west && bWest <= east)) continue;
    if (array == 0 && (array = NewArray()) == 0) return 0;
    kwxVariant handle;
    handle.InitInt(static_cast<std::int32_t>(DatasetHandleOf(chart)));
    ArrayAppend(array, handle);
  }
  return array;
}

int CtxProc::SetAsRaster(std::uint32_t handle, const char* path) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  RasterPicture* picture = Pic_LoadPicture(path, 0);
  if (!picture) return 0;
  const std::int32_t priority = m_document ? m_document->DatasetPriority(chart) : 0;
  // One more reference keeps the chart while it is out of the document.
  // Without it (the chart's entry held elsewhere, no memory) the removal
  // below would free the chart: nothing is changed then.
  _chart_* kept = Load_OpenChart(chart->name, nullptr, 0, nullptr);
  if (kept != chart) {
    if (kept) Load_CloseChart(kept);
    Pic_FreePicture(picture);
    return 0;
  }
  RemoveDataset(chart);
  int result = 1;
  if (!Pic_AttachPicture(chart, picture)) {
    Pic_FreePicture(picture);
    result = 0;
  }
  if (!AttachDataset(chart, 0)) {
    Load_CloseChart(chart);
    return 0;
  }
  RestoreDatasetHandle(chart, handle);
  if (m_document) m_document->SetDatasetPriority(chart, priority);
  return result;
}

std::uint32_t CtxProc::Duplicate(std::uint32_t handle, const char* name) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  _chart_* copy = Load_DuplicateChart(chart, name && *name ? name : nullptr);
  if (!copy) return 0;
  if (!AttachDataset(copy, 0)) {
    ReportError("cannot attach dataset '%s'", copy->name);
    Load_CloseChart(copy);
    return 0;
  }
  return DatasetHandleOf(copy);
}

int CtxProc::Copy(std::uint32_t first, std::uint32_t second, std::int32_t array) {
  _chart_* a = DatasetOf(first);
  _chart_* b = DatasetOf(second);
  if (!a || !b) return 0;
  std::vector<std::int32_t> rows;
  if (array != 0) {
    const int count = ArrayCount(array);
    if (count < 0) return 0;
    for (int k = 1; k <= count; ++k) rows.push_back(ArrayItem(array, k).ToInt() - 1);
  }
  return ch_CopyChart(a, b, static_cast<std::int32_t>(rows.size()), rows.empty() ? nullptr : rows.data()) == 0;
}

int CtxProc::OverviewDataset(std::uint32_t handle) {
  _chart_* chart = handle == 0 ? RequireActiveDataset() : DatasetOf(handle);
  if (!chart || !m_document || !m_document->ZoomToChart(chart)) return 0;
  RedrawViews(1);
  return 1;
}

// --- The wrappers ------------------------------------------------------------------------

int CtxProc::RunFindDatasets() {
  const double east = PopDouble(), south = PopDouble(), west = PopDouble(), north = PopDouble();
  PushInt(FindDatasets(north, west, south, east));
  return 0;
}

int CtxProc::RunFitBorder0() {
  PushInt(FitBorder(GetCurDataset()));
  return 0;
}

int CtxProc::RunFitBorder1() {
  PushInt(FitBorder(static_cast<std::uint32_t>(PopInt())));
  return 0;
}

int CtxProc::RunOpenBorder() {
  PushInt(OpenBorder(static_cast<std::uint32_t>(PopInt())));
  return 0;
}

int CtxProc::RunSetBorder4() {
  const double a4 = PopDouble(), a3 = PopDouble(), a2 = PopDouble(), a1 = PopDouble();
  PushInt(SetBorder(GetCurDataset(), a1, a2, a3, a4));
  return 0;
}

int CtxProc::RunSetBorder5() {
  const double a4 = PopDouble(), a3 = PopDouble(), a2 = PopDouble(), a1 = PopDouble();
  const auto handle = static_cast<std::uint32_t>(PopInt());
  // Any mode but chart units and view degrees sets the border in chart degrees.
  const int mode = m_unitsMode;
  if (mode != 0 && mode != 2) m_unitsMode = 1;
  const int result = SetBorder(handle, a1, a2, a3, a4);
  m_unitsMode = mode;
  PushInt(result);
  return 0;
}

int CtxProc::RunSetAsRaster() {
  const std::string path = PopText();
  PushInt(SetAsRaster(static_cast<std::uint32_t>(PopInt()), path.c_str()));
  return 0;
}

int CtxProc::RunOverviewDataset() {
  PushInt(OverviewDataset(static_cast<std::uint32_t>(PopInt())));
  return 0;
}

int CtxProc::RunDuplicate() {
  const std::string name = PopText();
  PushInt(static_cast<std::int32_t>(Duplicate(static_cast<std::uint32_t>(PopInt()), name.c_str())));
  return 0;
}

int CtxProc::RunCopy() {
  const std::int32_t array = PopInt();
  const auto second = static_cast<std::uint32_t>(PopInt());
  const auto first = static_cast<std::uint32_t>(PopInt());
  PushInt(Copy(first, second, array));
  return 0;
}

int CtxProc::RunSetGeoUnits() {
  PushInt(SetUnitsMode(PopInt()));
  return 0;
}

int CtxProc::RunMap2Geo() {
  kwxVariant& lon = PopVarRef();
  kwxVariant& lat = PopVarRef();
  const double y = PopDouble(), x = PopDouble();
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  double la = 0, lo = 0;
  const bool ok = chart && ChartPointToGeo({cutToInt(x), cutToInt(y)}, &la, &lo, false, chart);
  if (ok) {
    lat.InitDouble(la);
    lon.InitDouble(lo);
  }
  PushInt(ok ? 1 : 0);
  return 0;
}

int CtxProc::RunGeo2Map() {
  kwxVariant& outY = PopVarRef();
  kwxVariant& outX = PopVarRef();
  const double lon = PopDouble(), lat = PopDouble();
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  _xy_ point{};
  const bool ok = chart && GeoToChartPoint(lat, lon, &point, false, chart);
  if (ok) {
    outX.InitDouble(point.x);
    outY.InitDouble(point.y);
  }
  PushInt(ok ? 1 : 0);
  return 0;
}

int CtxProc::ViewOrChartConversion(bool toView) {
  kwxVariant& outLon = PopVarRef();
  kwxVariant& outLat = PopVarRef();
  const double lon = PopDouble(), lat = PopDouble();
  _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
  if (!chart) {
    PushInt(0);
    return 0;
  }
  GeodGeoPoint point{lat * kHandleDegToRad, lon * kHandleDegToRad};
  if (m_document && m_document->TransformDatum(chart, point, toView)) {
    outLat.InitDouble(point.lat * kHandleRadToDeg);
    outLon.InitDouble(point.lon * kHandleRadToDeg);
  }
  PushInt(1);
  return 0;
}

int CtxProc::RunGeo2Ctx() { return ViewOrChartConversion(true); }
int CtxProc::RunCtx2Geo() { return ViewOrChartConversion(false); }

int CtxProc::WindowConversion(bool toWindow, bool currentOnly) {
  kwxVariant& outB = PopVarRef();
  kwxVariant& outA = PopVarRef();
  const double b = PopDouble(), a = PopDouble();
  if (currentOnly) {
    _chart_* chart = DatasetOf(static_cast<std::uint32_t>(PopInt()));
    if (!chart || !m_document || chart != m_document->ActiveChart()) {
      PushInt(0);
      return 0;
    }
  }
  double ra = 0, rb = 0;
  const bool ok = m_document && (toWindow ? m_document->ProjectPoint(a, b, &ra, &rb)
                                          : m_document->UnprojectPoint(a, b, &ra, &rb));
  if (ok) {
    outA.InitDouble(ra);
    outB.InitDouble(rb);
  }
  PushInt(ok ? 1 : 0);
  return 0;
}

int CtxProc::RunMap2Win() { return WindowConversion(true, false); }
int CtxProc::RunWin2Map() { return WindowConversion(false, false); }
int CtxProc::RunChMap2Win() { return WindowConversion(true, true); }
int CtxProc::RunChWin2Map() { return WindowConversion(false, true); }

bool CtxProc::GaussKrugerConversion(bool toGeo, double a, double b, const char* datum, double meridian,
                                    double falseEasting, double* outA, double* outB) {
  const int ellipsoid = datum ? gaussEllipsoidOf(datum, false) : kDefaultGaussEllipsoid;
  if (ellipsoid < 0) return false;
  GeodKrugerCoefficients series;
  Geod_GaussKrugerSeries(ellipsoid, &series, 0, 0);
  if (toGeo) {
    GeodGeoPoint geo;
    Geod_GaussKrugerToGeo({a, b}, &geo, meridian * kHandleDegToRad, falseEasting, series);
    *outA = geo.lat * kHandleRadToDeg;
    *outB = geo.lon * kHandleRadToDeg;
  } else {
    GeodXY plane;
    Geod_GeoToGaussKruger({a * kHandleDegToRad, b * kHandleDegToRad}, &plane, meridian * kHandleDegToRad,
                          falseEasting, series);
    *outA = plane.x;
    *outB = plane.y;
  }
  return true;
}

int CtxProc::GaussConversion(bool toGeo, bool withDatum) {
  kwxVariant& outB = PopVarRef();
  kwxVariant& outA = PopVarRef();
  const double falseEasting = PopDouble(), meridian = PopDouble();
  const std::string datum = withDatum ? PopText() : std::string();
  const double b = PopDouble(), a = PopDouble();
  double first = 0, second = 0;
  // An empty datum is the series' default ellipsoid.
  if (!GaussKrugerConversion(toGeo, a, b, datum.empty() ? nullptr : datum.c_str(), meridian, falseEasting, &first,
                             &second)) {
    PushInt(0);
    return 0;
  }
  outA.InitDouble(first);
  outB.InitDouble(second);
  PushInt(1);
  return 0;
}

int CtxProc::RunGauss2Geo6() { return GaussConversion(true, false); }
int CtxProc::RunGauss2Geo7() { return GaussConversion(true, true); }
int CtxProc::RunGeo2Gauss6() { return GaussConversion(false, false); }
int CtxProc::RunGeo2Gauss7() { return GaussConversion(false, true); }

int CtxProc::UtmConversion(bool toGeo) {
  kwxVariant& outB = PopVarRef();
  kwxVariant& outA = PopVarRef();
  const double k = PopDouble(), lon0 = PopDouble() * kHandleDegToRad;
  const double b = PopDouble(), a = PopDouble();
  const int zoneWidth = 6;
  GeodProjection record;
  bool ok = Geod_InitUTM(0, lon0, &lon0, &zoneWidth, &k, 1000.0, 1.0, "W84", 0, 0, &record) == 0;
  if (ok && toGeo) {
    GeodGeoPoint geo;
    ok = Geod_UtmInverse({a, b}, &geo, record) == 0;
    if (ok) {
      outA.InitDouble(geo.lat * kHandleRadToDeg);
      outB.InitDouble(geo.lon * kHandleRadToDeg);
    }
  } else if (ok) {
    GeodXY plane;
    ok = Geod_UtmForward({a * kHandleDegToRad, b * kHandleDegToRad}, &plane, record) == 0;
    if (ok) {
      outA.InitDouble(plane.x);
      outB.InitDouble(plane.y);
    }
  }
  PushInt(ok ? 1 : 0);
  return 0;
}

int CtxProc::RunUTM2Geo() { return UtmConversion(true); }
int CtxProc::RunGeo2UTM() { return UtmConversion(false); }

int CtxProc::RunGeo2Geo() {
  kwxVariant& outLon = PopVarRef();
  kwxVariant& outLat = PopVarRef();
  const std::string to = PopText();
  const double lon = PopDouble(), lat = PopDouble();
  const std::string from = PopText();
  GeodDatumShift shift;
  GeodGeoPoint moved;
  const bool ok = Geod_SetupDatumShift(from.c_str(), to.c_str(), &shift) == 0 &&
                  Geod_DatumShiftPoint({lat * kHandleDegToRad, lon * kHandleDegToRad}, &moved, shift) == 0;
  if (ok) {
    outLat.InitDouble(moved.lat * kHandleRadToDeg);
    outLon.InitDouble(moved.lon * kHandleRadToDeg);
  }
  PushInt(ok ? 1 : 0);
  return 0;
}
