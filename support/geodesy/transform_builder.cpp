// The choice of a transform between two projection records. Each step below
// is tried in order; a set-up that fails falls through to the way through
// geographic coordinates, which always succeeds. A pair of transforms (S → T
// and T → S) goes through the same steps, each set-up made for both
// directions and counted only when both succeed.

#include <array>
#include <cmath>
#include <cstring>

#include "support/geodesy/detail/transform_setups.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_transform.h"
#include "support/geodesy/rhumb.h"

namespace {

using namespace geod_detail;

// Scale number above which two Mercator records with a local shift are joined as if they had one
// datum.
constexpr double kLocalShiftMaxScale = 3e6;

// Lives for one call of make: the constructor clears the transforms, then choose fills them and
// names the function to run. It holds references to the records and does not own the transforms. A
// null reverse means that one direction is wanted.
class Builder {
 public:
  Builder(const GeodProjection& s, const GeodProjection& t, GeodTransform* forward, GeodTransform* reverse)
      : m_s(s), m_t(t), m_forward(forward), m_reverse(reverse) {
    clearTransform(s, t, forward);
    // Source and target change places here. The set-ups later receive just the transform, so the
    // direction has to be fixed at this point.
    if (reverse) clearTransform(t, s, reverse);
  }

  int choose(GeodTransformFunction* function);

 private:
  template <typename Setup>
  bool forEach(Setup setup) {
    // The forward transform may already be filled when the reverse fails; the result is then
    // false, and the caller goes on to another way.
    if (!setup(m_forward)) return false;
    return !m_reverse || setup(m_reverse);
  }
  bool rotations() {
    // Marks the rotation as done so that viaGeographic does not fill it twice. On failure choose
    // gives up at once.
    m_rotated = true;
    return forEach([](GeodTransform* t) { return setupRotation(t); });
  }
  int done(GeodTransformFunction chosen, GeodTransformFunction* function) {
    *function = chosen;
    return 0;
  }
  int viaGeographic(GeodTransformFunction* function);
  int grid(GeodTransformFunction grid, GeodTransformFunction* function);
  int linear(GeodTransformFunction* function);
  int differentDatums(GeodTransformFunction* function);
  bool identical() const;

  const GeodProjection& m_s;
  const GeodProjection& m_t;
  GeodTransform* m_forward;
  GeodTransform* m_reverse;
  bool m_rotated = false;  // the rotation part is filled
};

bool sameDatum(const GeodProjection& a, const GeodProjection& b) { return geodDatumText(a) == geodDatumText(b); }

// The bytes from originA to the end of the parameter area.
bool sameGridBytes(const GeodProjection& a, const GeodProjection& b) {
  // Compares bits, not values, so 0.0 and -0.0 count as different.
  return std::memcmp(&a.originA, &b.originA, sizeof a.originA) == 0 &&
         std::memcmp(&a.originB, &b.originB, sizeof a.originB) == 0 && a.params == b.params;
}

std::uint32_t rasterMode(const GeodProjection& r) { return r.params.u32(geod_slot::kRasterMode); }
// A raster straight from Geod_InitRasterMercator has mode 1 and is not aligned, so it reaches a
// Mercator record through geographic coordinates.
bool rasterAligned(const GeodProjection& r) { return rasterMode(r) == 0 || rasterMode(r) == 2; }

GeodGeoBox boundsOf(const GeodProjection& r) {
  return {r.geoBounds[0], r.geoBounds[1], r.geoBounds[2], r.geoBounds[3]};
}

// The rhumb-line length of a box's diagonal, nautical miles.
double diagonal(const GeodGeoBox& b) {
  double course = 0.0, distance = 0.0;
  Geod_RhumbLine({b.lat1, b.lon1}, {b.lat2, b.lon2}, &course, &distance);
  return distance;
}

// The comparison takes any two Gauss-Krüger records about one centre for the
// same plane; zones on other meridians are not.
bool Builder::identical() const {
  if (Geod_CompareProjections(m_s, m_t) != 0) return false;
  return m_s.code != kGeodCodeSg ||
         m_s.params.f64(geod_slot::kTmCentralMeridian) == m_t.params.f64(geod_slot::kTmCentralMeridian);
}

int Builder::viaGeographic(GeodTransformFunction* function) {
  // The ways for a 2m target and for identical records come here before the rotation has been set
  // up; the other ways have already done it.
  if (!m_rotated && !rotations()) return 1;
  GeodTransformFunction chosen = setupViaGeographic(m_forward);
  // The caller gets one function for both directions, the one chosen for the forward transform.
  if (m_reverse) setupViaGeographic(m_reverse);
  return done(chosen, function);
}

int Builder::grid(GeodTransformFunction chosen, GeodTransformFunction* function) {
  if (forEach([](GeodTransform* t) { return setupGrid(t); })) return done(chosen, function);
  return viaGeographic(function);
}

int Builder::linear(GeodTransformFunction* function) {
  // These two codes go through the grid set-up with a function of their own.
  if (m_s.code == kGeodCodeSd) return grid(Geod_TransformGeographic, function);
  if (m_s.code == kGeodCodeCa) return grid(Geod_TransformCaToCa, function);
  GeodTransformFunction chosen = setupLinear(m_forward);
  // Since one function serves both directions, a reverse set-up that arrives at another one cannot
  // be used.
  if (!chosen || (m_reverse && setupLinear(m_reverse) != chosen)) return viaGeographic(function);
  // A linear step without effect is dropped, leaving a plain copy, or the rotation alone if there
  // is one.
  if (changesNothing(chosen, *m_forward)) {
    const bool rotated = m_forward->rotationFlags != 0;
    return done(rotated ? Geod_TransformRotateOnly : Geod_TransformCopy, function);
  }
  return done(chosen, function);
}

// Same code, other datums. The smaller of the two records' bounds is the
// region the shift is taken for.
int Builder::differentDatums(GeodTransformFunction* function) {
  const GeodGeoBox sBounds = boundsOf(m_s), tBounds = boundsOf(m_t);
  // Size is judged by the diagonal: a target box of 30 nautical miles wins over a source box of
  // 200, and a tie goes to the source.
  const GeodGeoBox bounds = diagonal(tBounds) < diagonal(sBounds) ? tBounds : sBounds;
  const bool bothMercator = m_s.code == kGeodCodeRm && m_t.code == kGeodCodeRm;
  // A box without height gives no region to take a shift for, so points then go through the datum
  // change. Only the target's flag is read.
  if (bounds.lat1 == bounds.lat2 || !bothMercator || m_t.params.u32(geod_slot::kMercatorLocalShift) == 0) {
    if (forEach([](GeodTransform* t) { return setupDatumChange(t); })) return done(Geod_TransformViaDatum, function);
    return viaGeographic(function);
  }
  // At small scales the shift is far below a plane unit.
  if (m_s.scale > kLocalShiftMaxScale || m_t.scale > kLocalShiftMaxScale) return linear(function);
  if (forEach([&bounds](GeodTransform* t) { return setupLocalShift(bounds, t); }))
    return done(Geod_TransformAffine, function);
  return viaGeographic(function);
}

int Builder::choose(GeodTransformFunction* function) {
  const bool pair = m_reverse != nullptr;
  // A 2m target is settled before the test for identical records, so two equal 2m records also get
  // the linear function.
  if (m_t.code == kGeodCode2m) {
    if (m_s.code == kGeodCode2m) {
      setupMercator2(m_forward);
      // The reverse is computed from the finished forward transform, so the order of these two
      // lines matters.
      if (pair) invertLinear(*m_forward, m_reverse);
      return done(Geod_TransformLinear, function);
    }
    if (m_s.code == kGeodCode2d) {
      if (!rotations()) return 1;
      return done(Geod_TransformViaGeo, function);
    }
    return viaGeographic(function);
  }
  // Holds for a single transform; a pair with a 2d target goes on through the steps below.
  if (!pair && m_t.code == kGeodCode2d) {
    if (!rotations()) return 1;
    return done(Geod_TransformViaGeo, function);
  }

  // Identical records need no rotation set-up, which is why this test comes before it.
  if (identical()) {
    // The comparison can call two records identical although their origins or parameters differ;
    // for these two codes such a difference still needs the grid.
    if (m_s.code == kGeodCodeSd && !sameGridBytes(m_s, m_t)) return grid(Geod_TransformGeographic, function);
    if (m_s.code == kGeodCodeCa && !sameGridBytes(m_s, m_t)) return grid(Geod_TransformCaToCa, function);
    return done(Geod_TransformCopy, function);
  }

  if (!rotations()) return 1;

  if (m_s.code == kGeodCodeMc && m_t.code == kGeodCodeRm && rasterAligned(m_s)) {
    // The reverse of a raster-to-Mercator step is the opposite set-up, so forEach, which runs one
    // set-up for both, does not serve here.
    const bool ok = setupRasterToMercator(m_forward) && (!pair || setupMercatorToRaster(m_reverse));
    // A failure here ends the choice with 1 instead of going on through geographic coordinates.
    return ok ? done(Geod_TransformAffine2, function) : 1;
  }
  if (m_t.code == kGeodCodeMc && m_s.code == kGeodCodeRm && rasterAligned(m_t)) {
    const bool ok = setupMercatorToRaster(m_forward) && (!pair || setupRasterToMercator(m_reverse));
    return ok ? done(Geod_TransformAffine2, function) : 1;
  }

  // Two rasters that are not identical also go through geographic coordinates. Below this line
  // both records have the same code, which differentDatums and linear rely on.
  if (m_s.code != m_t.code || m_s.code == kGeodCodeMc) return viaGeographic(function);
  if (!sameDatum(m_s, m_t)) return differentDatums(function);
  return linear(function);
}

int make(const GeodProjection& s, const GeodProjection& t, GeodTransformFunction* function, GeodTransform* forward,
         GeodTransform* reverse) {
  // Past this check the function is set to null first, so a failed choice does not leave an old
  // function behind.
  if (!function || !forward) return 1;
  *function = nullptr;
  Builder builder(s, t, forward, reverse);
  GeodTransformFunction chosen = nullptr;
  if (builder.choose(&chosen) != 0) return 1;
  *function = chosen;
  return 0;
}

}  // namespace

int Geod_MakeTransform(const GeodProjection& source, const GeodProjection& target, GeodTransformFunction* function,
                       GeodTransform* transform) {
  return make(source, target, function, transform, nullptr);
}

int Geod_MakeTransformPair(const GeodProjection& source, const GeodProjection& target,
                           GeodTransformFunction* function, GeodTransform* forward, GeodTransform* reverse) {
  // make reads a null reverse as a request for one direction, so it has to be refused here.
  if (!reverse) return 1;
  return make(source, target, function, forward, reverse);
}
