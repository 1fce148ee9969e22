#include "support/geodesy/detail/projection_kinds.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "support/geodesy/detail/mercator_ops.h"
#include "support/geodesy/cassini.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/lambert_azimuthal.h"
#include "support/geodesy/lambert_conic.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/polar_stereographic.h"
#include "support/geodesy/polyconic.h"
#include "support/geodesy/projection_slots.h"

namespace geod_detail {

namespace {

using F = ProjectionFamily;
constexpr int kNoPivot = 0;

// The table's form of the stereographic inverse: no point scale.
int stereoInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& r) {
  return Geod_StereoInverse(in, geo, r, nullptr);
}

constexpr ProjectionKind kKinds[] = {
    // code         family             forward                     inverse                     toPlane                     fromPlane                   directForward           directInverse           convertedforwardPivot                inversePivot
    {kGeodCodeSg, F::Metric,         Geod_GaussKrugerForward,    Geod_GaussKrugerInverse,    Geod_MetricToPlane,         Geod_PlaneToMetric,         nullptr,                nullptr,                true,  kNoPivot,                   kNoPivot},
    {kGeodCodeMU, F::Metric,         Geod_UtmForward,            Geod_UtmInverse,            Geod_MetricToPlane,         Geod_PlaneToMetric,         nullptr,                nullptr,                true,  kNoPivot,                   kNoPivot},
    {kGeodCodeBl, F::Metric,         Geod_LambertForward,        Geod_LambertInverse,        Geod_MetricToPlane,         Geod_PlaneToMetric,         nullptr,                nullptr,                true,  kNoPivot,                   kNoPivot},
    {kGeodCodeCp, F::Metric,         Geod_PolyconicForward,      Geod_PolyconicInverse,      Geod_MetricToPlane,         Geod_PlaneToMetric,         nullptr,                nullptr,                true,  kNoPivot,                   kNoPivot},
    {kGeodCodeSc, F::Metric,         Geod_CassiniForward,        Geod_CassiniInverse,        Geod_MetricToPlane,         Geod_PlaneToMetric,         nullptr,                nullptr,                true,  kNoPivot,                   kNoPivot},
    {kGeodCodeTs, F::Metric,         Geod_StereoForward,         stereoInverse,              Geod_MetricToPlane,         Geod_PlaneToMetric,         nullptr,                nullptr,                true,  geod_slot::kStereoPivotX,   geod_slot::kStereoPivotX},
    {kGeodCodeSl, F::Azimuthal,      Geod_AzimuthalForward,      Geod_AzimuthalInverse,      Geod_AzimuthalToPlane,      Geod_PlaneToAzimuthal,      nullptr,                nullptr,                true,  kNoPivot,                   geod_slot::kAzimuthalPivotX},
    {kGeodCodeRm, F::Mercator,       Geod_MercatorForward,       Geod_MercatorInverse,       Geod_MercatorToPlane,       Geod_PlaneToMercator,       mercatorGeoToPlane,     nullptr,                true,  geod_slot::kMercatorPivotX, geod_slot::kMercatorPivotX},
    {kGeodCodeMc, F::RasterMercator, Geod_RasterMercatorForward, Geod_RasterMercatorInverse, Geod_RasterMercatorToPlane, Geod_PlaneToRasterMercator, nullptr,                nullptr,                true,  kNoPivot,                   kNoPivot},
    {kGeodCode2m, F::Mercator2,      nullptr,                    nullptr,                    nullptr,                    nullptr,                    Geod_Mercator2ToPlane,  Geod_PlaneToMercator2,  false, kNoPivot,                   kNoPivot},
    {kGeodCodeSd, F::Grid,           nullptr,                    nullptr,                    nullptr,                    nullptr,                    Geod_GeographicToPlane, Geod_PlaneToGeographic, true,  kNoPivot,                   kNoPivot},
    {kGeodCodeCa, F::Grid,           nullptr,                    nullptr,                    nullptr,                    nullptr,                    Geod_CaToPlane,         Geod_PlaneToCa,         true,  kNoPivot,                   kNoPivot},
    {kGeodCode2d, F::Grid,           nullptr,                    nullptr,                    nullptr,                    nullptr,                    Geod_DegreesToPlane,    Geod_PlaneToDegrees,    false, kNoPivot,                   kNoPivot},
};

// Drawing a chart converts each of its points through two lookups of a
// code: rows are found by the code's remainder by the smallest divisor that
// leaves every code of the table its own slot, instead of by a walk of the
// table.
constexpr std::uint32_t kMaxSlots = 1024;

constexpr std::uint32_t slotDivisor() {
  for (std::uint32_t divisor = std::size(kKinds); divisor <= kMaxSlots; ++divisor) {
    bool taken[kMaxSlots] = {};
    bool shared = false;
    for (const ProjectionKind& kind : kKinds) {
      bool& slot = taken[kind.code % divisor];
      shared = shared || slot;
      slot = true;
    }
    if (!shared) return divisor;
  }
  return 0;
}

constexpr std::uint32_t kSlotDivisor = slotDivisor();
static_assert(kSlotDivisor != 0, "the codes need a larger slot table");

constexpr std::array<int, kSlotDivisor> rowSlots() {
  std::array<int, kSlotDivisor> slots{};
  slots.fill(-1);
  for (std::size_t row = 0; row < std::size(kKinds); ++row)
    slots[kKinds[row].code % kSlotDivisor] = static_cast<int>(row);
  return slots;
}

constexpr std::array<int, kSlotDivisor> kRowSlots = rowSlots();

}  // namespace

const ProjectionKind* findProjectionKind(std::uint32_t code) {
  const int row = kRowSlots[code % kSlotDivisor];
  return row >= 0 && kKinds[row].code == code ? &kKinds[row] : nullptr;
}

}  // namespace geod_detail
