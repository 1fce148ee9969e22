// ApplicationProc's adaptations of the chart context to the workbench: the
// coordinate conversions on a dataset's drawing projection, the border
// operations that keep its two projection records in step, the dataset walk
// past the edit chart, the presentation update after the tree's reset, and
// datasets added below the others.

#include <cstring>

#include "appcore/dataset_handles.h"
#include "bridge/application_proc.h"
#include "support/geodesy/datum_shift.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 180.0 / 3.141592653589793;
constexpr double kFullTurn = 6.283185307179586;
// The workbench's edit chart sits among the datasets under this name.
constexpr const char* kEditChartName = ",,,";

// What the conversions of a dataset work on: a copy of its drawing
// projection when it has one and the view's datum is not asked for, else of
// its own. A Mercator copy does not wrap: a script's coordinates are the
// chart's, not those of a view that repeats the world.
GeodProjection conversionRecord(const _chart_& dataset, bool view) {
  GeodProjection record = dataset.secondProjection && !view ? *dataset.secondProjection : *dataset.projection;
  if (record.code == kGeodCodeRm) {
    record.params.setU32(geod_slot::kMercatorWrapMode, 0);
    record.params.setF64(geod_slot::kMercatorWrapLongitude, 0);
  }
  return record;
}

// A chart across the 180th meridian: its east border lies west of its west one.
bool acrossAntimeridian(const GeodProjection& record) { return record.geoBounds[3] < record.geoBounds[1]; }

}  // namespace

bool ApplicationProc::GeoToPlane(double lat, double lon, double* x, double* y, bool view, _chart_* dataset) {
  if (lat >= 90 || lat <= -90) {
    CtxProc::ReportError("wrong latitude: %f", lat);
    return false;
  }
  if (!dataset && !(dataset = RequireActiveDataset())) return false;
  const GeodProjection record = conversionRecord(*dataset, view);
  GeodGeoPoint geo{lat * kDegToRad, lon * kDegToRad};
  const GeodProjection* viewRecord = view && GetDocument() ? GetDocument()->ViewProjection() : nullptr;
  bool converted = !view || (viewRecord && Geod_TransformGeoPoint(*viewRecord, geo, record, &geo) == 0);
  if (converted && acrossAntimeridian(record) && geo.lon < 0) geo.lon += kFullTurn;
  GeodXY plane;
  if (!converted || Geod_GeoToPlane(geo, &plane, record) != 0) {
    CtxProc::ReportError("error converting coordinates: %g : %g", lat, lon);
    return false;
  }
  *x = plane.x;
  *y = plane.y;
  return true;
}

bool ApplicationProc::PlaneToGeo(double x, double y, double* lat, double* lon, bool view, _chart_* dataset) {
  if (!dataset && !(dataset = RequireActiveDataset())) return false;
  const GeodProjection record = conversionRecord(*dataset, view);
  GeodGeoPoint geo;
  bool converted = Geod_PlaneToGeo({x, y}, &geo, record) == 0;
  if (converted && view) {
    const GeodProjection* viewRecord = GetDocument() ? GetDocument()->ViewProjection() : nullptr;
    converted = viewRecord && Geod_TransformGeoPoint(record, geo, *viewRecord, &geo) == 0;
  }
  if (!converted) {
    CtxProc::ReportError("error converting coordinates: %g : %g", x, y);
    return false;
  }
  if (acrossAntimeridian(record) && geo.lon < 0) geo.lon += kFullTurn;
  *lat = geo.lat * kRadToDeg;
  *lon = geo.lon * kRadToDeg;
  return true;
}

int ApplicationProc::OnDrawingProjection(std::uint32_t handle, const std::function<int()>& operation) {
  _chart_* chart = IsDatasetHandle(handle) ? ChartOfDatasetHandle(handle) : nullptr;
  if (!chart || !chart->secondProjection || !chart->projection) return operation();
  // The operation works on the drawing projection; a failure leaves the
  // dataset's own record as it was rather than replaced by the drawing's.
  const GeodProjection own = *chart->projection;
  *chart->projection = *chart->secondProjection;
  const int result = operation();
  if (result != 0)
    *chart->secondProjection = *chart->projection;
  else
    *chart->projection = own;
  return result;
}

int ApplicationProc::FitBorder(std::uint32_t handle) {
  return OnDrawingProjection(handle, [&] { return CtxProc::FitBorder(handle); });
}

int ApplicationProc::SetBorder(std::uint32_t handle, double a1, double a2, double a3, double a4) {
  return OnDrawingProjection(handle, [&] { return CtxProc::SetBorder(handle, a1, a2, a3, a4); });
}

std::uint32_t ApplicationProc::NextDataset(std::uint32_t handle) {
  const std::uint32_t next = CtxProc::NextDataset(handle);
  const _chart_* chart = next ? ChartOfDatasetHandle(next) : nullptr;
  if (chart && chart->name && std::strcmp(chart->name, kEditChartName) == 0) return CtxProc::NextDataset(next);
  return next;
}

int ApplicationProc::UpdateActivePresentation() {
  if (ScriptDocument* document = GetDocument()) document->ResetChartTree();
  return CtxProc::UpdateActivePresentation();
}

int ApplicationProc::AddDatasetBelow(_chart_* dataset) { return AttachDataset(dataset, 0) ? 1 : 0; }
