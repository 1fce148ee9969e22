#include "chart/model/projection_funcs.h"

#include <cmath>
#include <new>

#include "support/geodesy/cassini.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/lambert_conic.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/polar_stereographic.h"
#include "support/geodesy/polyconic.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"

namespace {

int copyPlanePoint(const GeodXY& in, GeodXY* out, const GeodProjection&) {
  if (!out) return 1;
  *out = in;
  return 0;
}

int stereoInverseWithoutScale(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& record) {
  return Geod_StereoInverse(in, geo, record, nullptr);
}

// Chart coordinates of a polar stereographic chart are turned back about the
// rotation pivot before the common step, so that entry 1 after entry 4 gives
// the same point as entry 3 on a rotated chart too.
int stereoChartToProjection(const GeodXY& in, GeodXY* out, const GeodProjection& record) {
  GeodXY plane = in;
  if (record.rotation != 0.0) {
    const double c = std::cos(record.rotation);
    const double s = std::sin(record.rotation);
    const double px = record.params.f64(geod_slot::kStereoPivotX);
    const double py = record.params.f64(geod_slot::kStereoPivotY);
    const double dx = in.x - px;
    const double dy = in.y - py;
    plane = GeodXY{px + c * dx - s * dy, py + s * dx + c * dy};
  }
  return Geod_PlaneToMetric(plane, out, record);
}

struct ProjectionFuncRow {
  std::uint32_t code;
  GeodForwardStage forward;
  GeodInverseStage inverse;
  GeodPlaneStage chartToProjection;
  GeodPlaneStage projectionToChart;
};

// Entries 0, 1, 4 and 5 by code; 2 and 3 are the same for every code.
constexpr ProjectionFuncRow kProjectionFuncRows[] = {
    {kGeodCodeBl, Geod_LambertForward, Geod_LambertInverse, Geod_PlaneToMetric, Geod_MetricToPlane},
    {kGeodCodeCa, Geod_CaToPlane, Geod_PlaneToCa, copyPlanePoint, copyPlanePoint},
    {kGeodCodeCp, Geod_PolyconicForward, Geod_PolyconicInverse, Geod_PlaneToMetric, Geod_MetricToPlane},
    {kGeodCodeMU, Geod_UtmForward, Geod_UtmInverse, Geod_PlaneToMetric, Geod_MetricToPlane},
    {kGeodCodeMc, Geod_RasterMercatorForward, Geod_RasterMercatorInverse, Geod_PlaneToRasterMercator,
     Geod_RasterMercatorToPlane},
    {kGeodCodeRm, Geod_MercatorForward, Geod_MercatorInverse, Geod_PlaneToMercator, Geod_MercatorToPlane},
    {kGeodCodeSc, Geod_CassiniForward, Geod_CassiniInverse, Geod_PlaneToMetric, Geod_MetricToPlane},
    {kGeodCodeSd, Geod_GeographicToPlane, Geod_PlaneToGeographic, copyPlanePoint, copyPlanePoint},
    {kGeodCodeSg, Geod_GaussKrugerForward, Geod_GaussKrugerInverse, Geod_PlaneToMetric, Geod_MetricToPlane},
    {kGeodCodeTs, Geod_StereoForward, stereoInverseWithoutScale, stereoChartToProjection, Geod_MetricToPlane},
};

}  // namespace

ChProjectionFuncs* ch_CreateProjectionFuncs(const GeodProjection* projection, ToolHeap* heap) {
  if (!projection || !heap) return nullptr;
  for (const ProjectionFuncRow& row : kProjectionFuncRows) {
    if (row.code != projection->code) continue;
    void* block = Tool_HeapAllocFlags(heap, sizeof(ChProjectionFuncs), TOOL_HEAP_ZERO_MEMORY);
    if (!block) return nullptr;
    return new (block) ChProjectionFuncs{row.forward,         row.inverse,           Geod_GeoToPlane,
                                         Geod_PlaneToGeo,     row.chartToProjection, row.projectionToChart};
  }
  return nullptr;
}
