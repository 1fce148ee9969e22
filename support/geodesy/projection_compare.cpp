// Comparison of two projection records: how a transform from one plane to
// the other has to go.

#include <bit>
#include <cmath>
#include <cstdint>

#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/detail/projection_math.h"

namespace {

// About one metre on the ground: centres closer than this are the same.
constexpr double kSameCentre = 1.570670653280092e-7;

// Compares the text up to the first zero, so bytes stored after the terminator do not matter.
bool sameDatum(const GeodProjection& a, const GeodProjection& b) { return geodDatumText(a) == geodDatumText(b); }

// Compares the stored bits, not the numbers: 0.0 and −0.0 differ, while a NaN equals the same NaN.
bool sameBits(const GeodProjection& a, const GeodProjection& b, int offset) {
  return std::bit_cast<std::uint64_t>(a.params.f64(offset)) == std::bit_cast<std::uint64_t>(b.params.f64(offset));
}

using geod_detail::slot;

bool samePivot(const GeodProjection& a, const GeodProjection& b) {
  return slot(a, geod_slot::kMercatorPivotX) == slot(b, geod_slot::kMercatorPivotX) &&
         slot(a, geod_slot::kMercatorPivotY) == slot(b, geod_slot::kMercatorPivotY);
}

bool sameMainLatitude(const GeodProjection& a, const GeodProjection& b) {
  return slot(a, geod_slot::kMercatorMainLatitude) == slot(b, geod_slot::kMercatorMainLatitude);
}

// The codes for which identical() must also ask Geod_SameParameters. Sg is left out because that
// function returns 1 for it anyway; Rm has its own test, since there it would return 0 even for
// equal records.
bool hasDefiningParameters(std::uint32_t code) {
  return code == kGeodCodeMU || code == kGeodCodeBl || code == kGeodCodeCp || code == kGeodCodeTs ||
         code == kGeodCodeSc;
}

// Strict equality of the two planes, except that the centres may differ by less than kSameCentre.
// Geographic shifts and windows are not compared.
bool identical(const GeodProjection& a, const GeodProjection& b) {
  if (a.rotation != b.rotation || a.code != b.code || !sameDatum(a, b)) return false;
  // Written as a negated "less than" so that a NaN centre counts as different. Longitudes are not
  // wrapped: π and −π are different centres.
  if (!(std::fabs(a.centreLat - b.centreLat) < kSameCentre) || !(std::fabs(a.centreLon - b.centreLon) < kSameCentre))
    return false;
  if (a.scale != b.scale || a.unitsPerMm != b.unitsPerMm) return false;
  if (a.code == kGeodCodeRm && (!sameMainLatitude(a, b) || !samePivot(a, b))) return false;
  // Two UTM (or conic, stereographic, Cassini) planes about the same centre
  // but on other meridians or parallels are not the same plane.
  if (hasDefiningParameters(a.code) && !Geod_SameParameters(a, b)) return false;
  return true;
}

// A raster on the sphere lines up with an ellipsoidal Mercator of the same
// datum unless its mode was changed.
bool rasterMatchesMercator(const GeodProjection& raster, const GeodProjection& mercator) {
  // The order of the arguments matters, so the caller tries both.
  if (raster.code != kGeodCodeMc || mercator.code != kGeodCodeRm || !sameDatum(raster, mercator)) return false;
  const std::uint32_t mode = raster.params.u32(geod_slot::kRasterMode);
  return mode == 0 || mode == 2;
}

}  // namespace

// 1 means the defining parameters agree; scale, centre and datum are not looked at. The default 0
// means only that the code has no comparison here, not that a difference was found.
int Geod_SameParameters(const GeodProjection& a, const GeodProjection& b) {
  if (a.code != b.code) return 0;
  switch (a.code) {
    case kGeodCodeSg:
      return 1;
    case kGeodCodeMU:
      return slot(a, geod_slot::kTmCentralMeridian) == slot(b, geod_slot::kTmCentralMeridian) ? 1 : 0;
    case kGeodCodeBl:
    case kGeodCodeCp:
    case kGeodCodeTs:
    case kGeodCodeSc:
      return sameBits(a, b, geod_slot::kDefiningFirst) && sameBits(a, b, geod_slot::kDefiningSecond) ? 1 : 0;
    default:
      return 0;
  }
}

// Sd and 2d count as Rm, so Sd against Rm gives 1, while Mc against Rm gives 0. Datums play no
// part.
int Geod_CompatibleCodes(const GeodProjection& a, const GeodProjection& b) {
  auto kindOf = [](std::uint32_t code) { return code == kGeodCodeSd || code == kGeodCode2d ? kGeodCodeRm : code; };
  return kindOf(a.code) == kindOf(b.code) ? 1 : 0;
}

int Geod_AnyRotation(const GeodProjection& a, const GeodProjection& b) {
  return a.rotation != 0.0 || b.rotation != 0.0 ? 1 : 0;
}

int Geod_CompareProjections(const GeodProjection& a, const GeodProjection& b) {
  // Comes first, so two equal records with the same rotation give 0 and not the rotation flag.
  if (identical(a, b)) return 0;
  int r = 0;
  if (a.rotation != 0.0 || b.rotation != 0.0 || (a.code == kGeodCodeRm && !samePivot(a, b)))
    r = kGeodCompareRotation;
  // Must precede the final return, which would send this pair through geographic coordinates
  // because the codes differ.
  if (rasterMatchesMercator(a, b) || rasterMatchesMercator(b, a)) return r | kGeodCompareSameKind;
  // Two Mc records that are not identical skip this block and are judged by datum alone at the
  // end.
  if (a.code == b.code && a.code != kGeodCodeMc) {
    if (!sameDatum(a, b)) return r | kGeodCompareDatums;
    switch (a.code) {
      case kGeodCodeRm:
        // Two Rm records that differ only in scale give just the same-kind flag; different main
        // latitudes add theirs.
        return r | kGeodCompareSameKind | (sameMainLatitude(a, b) ? 0 : kGeodCompareMainLatitude);
      case kGeodCodeSg:
      case kGeodCodeMU:
      case kGeodCodeBl:
      case kGeodCodeCp:
      case kGeodCodeSc:
        // Two UTM records on one central meridian but at different scales need only the same-kind
        // flag; on different meridians the transform must also go through geographic coordinates.
        return r | kGeodCompareSameKind | (Geod_SameParameters(a, b) ? 0 : kGeodCompareViaGeographic);
      case kGeodCodeSd:
      case kGeodCodeCa:
        return r | kGeodCompareSameKind | kGeodCompareViaGeographic;
      default:
        return r | kGeodCompareSameKind;
    }
  }
  return r | (sameDatum(a, b) ? kGeodCompareViaGeographic : kGeodCompareDatums);
}
