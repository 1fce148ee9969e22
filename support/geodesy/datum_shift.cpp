#include "support/geodesy/datum_shift.h"

#include <cstring>
#include <string>

#include "support/geodesy/added_datums.h"
#include "support/geodesy/datum_table.h"
#include "support/geodesy/geocentric.h"

namespace {

constexpr int kDatumCodeChars = 10;

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The reference row (0 or 2) that a row hangs on, or −1.
int referenceOf(int rowIndex) {
  const GeodDatumRow& row = kGeodDatumRows[rowIndex];
  if (row.fromIndex == rowIndex) return row.toIndex;
  if (row.toIndex == rowIndex) return row.fromIndex;
  return -1;
}

// Special branch: one side is the reference datum itself. refIsSource says
// which side; the other code's row must hang on that reference.
bool shiftAgainstReference(int reference, const char* otherCode, bool refIsSource, GeodDatumShift* r) {
  const int ellipsoid = reference == kGeodDatumPulkovo ? kGeodEllipsoidKrassowsky : kGeodEllipsoidWgs84;
  GeodEllipsoid& refSide = refIsSource ? r->source : r->target;
  GeodEllipsoid& otherSide = refIsSource ? r->target : r->source;
  if (Geod_GetEllipsoid(ellipsoid, &refSide) != 0) return false;
  int row = -1;
  if (Geod_FindDatumRow(otherCode, &otherSide, reference, &row) != 0) return false;
  r->sourceIndex = static_cast<std::int16_t>(refIsSource ? reference : row);
  r->targetIndex = static_cast<std::int16_t>(refIsSource ? row : reference);
  return Geod_ApplyDatumRow(row, r) == 0;
}

// A walk that joins a datum hung on PUK with one hung on W84 crosses from one
// reference to the other; the rows alone would treat PUK and W84 as the same
// datum and misplace points by some 150 m. Add the PUK <-> W84 link that the
// special branch uses (the inverse of row 2).
void addReferenceLink(GeodDatumShift* r) {
  const int from = referenceOf(r->sourceIndex);
  const int to = referenceOf(r->targetIndex);
  const GeodDatumRow& link = kGeodDatumRows[kGeodDatumWgs84];  // W84 -> PUK
  const bool sourceIsReference = r->sourceIndex == kGeodDatumPulkovo || r->sourceIndex == kGeodDatumWgs84;
  const bool targetIsReference = r->targetIndex == kGeodDatumPulkovo || r->targetIndex == kGeodDatumWgs84;
  // Rows 0 and 2 carry the link themselves.
  if (sourceIsReference || targetIsReference) return;
  double sign = 0.0;
  if (from == kGeodDatumPulkovo && to == kGeodDatumWgs84) sign = -1.0;
  if (from == kGeodDatumWgs84 && to == kGeodDatumPulkovo) sign = 1.0;
  r->dx += sign * link.dx;
  r->dy += sign * link.dy;
  r->dz += sign * link.dz;
}

bool generalWalk(const char* s, const char* t, GeodDatumShift* r) {
  r->sourceIndex = -1;
  r->targetIndex = -1;
  for (int i = 0; i < kGeodDatumRowCount; ++i) {
    const GeodDatumRow& row = kGeodDatumRows[i];
    if (same(row.code, s) && r->sourceIndex == -1) {
      if (Geod_GetEllipsoid(row.ellipsoid, &r->source) != 0) return false;
      r->sourceIndex = static_cast<std::int16_t>(i);
      if (Geod_ApplyDatumRow(i, r) != 0) return false;
    }
    if (same(row.code, t) && r->targetIndex == -1) {
      if (Geod_GetEllipsoid(row.ellipsoid, &r->target) != 0) return false;
      r->targetIndex = static_cast<std::int16_t>(i);
      if (Geod_ApplyDatumRow(i, r) != 0) return false;
    }
    if (r->sourceIndex != -1 && r->targetIndex != -1) {
      addReferenceLink(r);
      return true;
    }
  }
  return false;
}

}  // namespace

int Geod_ApplyDatumRow(int rowIndex, GeodDatumShift* r) {
  if (!r || rowIndex < 0 || rowIndex >= kGeodDatumRowCount) return 1;
  const GeodDatumRow& row = kGeodDatumRows[rowIndex];
  GeodHelmert rotation;
  const bool hasRotation = Geod_DatumRowHelmert(row, &rotation);
  if (r->targetIndex == row.toIndex) {
    r->dx += row.dx;
    r->dy += row.dy;
    r->dz += row.dz;
    if (hasRotation) r->rotation = rotation;
  } else if (row.toIndex == r->sourceIndex) {
    r->dx -= row.dx;
    r->dy -= row.dy;
    r->dz -= row.dz;
    if (hasRotation) {
      const GeodHelmert inverse{-rotation.rx, -rotation.ry, -rotation.rz, 1.0 / (1.0 + rotation.scale) - 1.0};
      r->rotation = inverse;
      const GeodXyz moved = Geod_HelmertApply(GeodXyz{r->dx, r->dy, r->dz}, inverse);
      r->dx = moved.x;
      r->dy = moved.y;
      r->dz = moved.z;
    }
  } else if (r->sourceIndex == row.fromIndex) {
    r->dx += row.dx;
    r->dy += row.dy;
    r->dz += row.dz;
  } else if (r->targetIndex == row.fromIndex) {
    r->dx -= row.dx;
    r->dy -= row.dy;
    r->dz -= row.dz;
  } else {
    return 1;
  }
  return 0;
}

int Geod_SetupDatumShift(const char* sourceCode, const char* targetCode, GeodDatumShift* r) {
  if (!sourceCode || !targetCode || !r) return 1;
  char s[kDatumCodeChars + 1] = {};
  char t[kDatumCodeChars + 1] = {};
  std::strncpy(s, sourceCode, kDatumCodeChars);
  std::strncpy(t, targetCode, kDatumCodeChars);

  const GeodAddedDatum* addedSource = Geod_FindAddedDatum(s);
  const GeodAddedDatum* addedTarget = Geod_FindAddedDatum(t);
  *r = GeodDatumShift{};
  if (addedSource) {
    r->sourceOffset = GeodGeoPoint{addedSource->latOffset, addedSource->lonOffset};
    std::strncpy(s, addedSource->baseCode, kDatumCodeChars);
  }
  if (addedTarget) {
    r->targetOffset = GeodGeoPoint{addedTarget->latOffset, addedTarget->lonOffset};
    std::strncpy(t, addedTarget->baseCode, kDatumCodeChars);
  }
  // The datum-pair list is never filled, so its search is left out.

  // "Inp" carries no parameters: points pass unchanged (apart from offsets)
  // instead of being sent through ellipsoids of zero size.
  if (same(s, "Inp") || same(t, "Inp")) {
    r->identity = 1;
    return 0;
  }
  if (same(s, t)) {
    if (Geod_GetEllipsoid(kGeodEllipsoidWgs84, &r->source) != 0) return 1;
    r->target = r->source;
    r->identity = 1;
    return 0;
  }

  const char* puk = kGeodDatumRows[kGeodDatumPulkovo].code;
  const char* w84 = kGeodDatumRows[kGeodDatumWgs84].code;
  bool done = false;
  if (same(s, puk)) {
    done = shiftAgainstReference(kGeodDatumPulkovo, t, true, r);
  } else if (same(t, puk)) {
    done = shiftAgainstReference(kGeodDatumPulkovo, s, false, r);
  } else if (same(s, w84)) {
    done = shiftAgainstReference(kGeodDatumWgs84, t, true, r);
  } else if (same(t, w84)) {
    done = shiftAgainstReference(kGeodDatumWgs84, s, false, r);
  }
  if (done) return 0;
  return generalWalk(s, t, r) ? 0 : 1;
}

int Geod_ShiftGeodetic(const GeodGeoPoint& in, GeodGeoPoint* out, const GeodDatumShift& r) {
  GeodXyz xyz;
  if (Geod_GeodeticToGeocentric(in, &xyz, r.source.a, r.source.e2) != 0) return 1;
  if (r.rotation.scale != kGeodNoRotation) xyz = Geod_HelmertApply(xyz, r.rotation);
  xyz.x += r.dx;
  xyz.y += r.dy;
  xyz.z += r.dz;
  return Geod_GeocentricToGeodetic(xyz, out, r.target.a, r.target.e2);
}

int Geod_DatumShiftPoint(const GeodGeoPoint& in, GeodGeoPoint* out, const GeodDatumShift& r) {
  if (!out) return 1;
  const GeodGeoPoint p{in.lat + r.sourceOffset.lat, in.lon + r.sourceOffset.lon};
  int result = 0;
  GeodGeoPoint q = p;
  if (!r.identity) {
    result = Geod_ShiftGeodetic(p, &q, r);
    if (result != 0) q = p;
  }
  q.lat -= r.targetOffset.lat;
  q.lon -= r.targetOffset.lon;
  *out = q;
  return result;
}

int Geod_TransformGeoPoint(const GeodProjection& from, const GeodGeoPoint& in, const GeodProjection& to,
                           GeodGeoPoint* out) {
  const GeodGeoPoint plain{in.lat - from.shiftLat, in.lon - from.shiftLon};
  GeodDatumShift shift;
  if (Geod_SetupDatumShift(std::string(geodDatumText(from)).c_str(), std::string(geodDatumText(to)).c_str(), &shift) !=
      0)
    return 1;
  GeodGeoPoint shifted;
  if (Geod_DatumShiftPoint(plain, &shifted, shift) != 0) return 1;
  *out = {shifted.lat + to.shiftLat, shifted.lon + to.shiftLon};
  return 0;
}
