// Moving a geographic rectangle from one datum into another through two
// Mercator records that differ only in their datum.

#include <string>

#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/projection_transform.h"

namespace {

// Centre, main latitude, scale and units are the same for both calls, so the difference between
// the two planes comes from the datum alone.
int boxRecord(const GeodGeoBox& box, const GeodProjection& like, const char* datum, GeodProjection* out) {
  const double mainLat = (box.lat1 + box.lat2) / 2;
  const int result =
      Geod_InitMercator(mainLat, (box.lon1 + box.lon2) / 2, mainLat, like.scale, like.unitsPerMm, datum, 0, 0, out);
  if (result != 0) return 1;
  out->geoBounds = {box.lat1, box.lon1, box.lat2, box.lon2};
  // With this flag and the bounds set, the transform builder can use one local shift for the whole
  // box.
  out->params.setU32(geod_slot::kMercatorLocalShift, 1);
  return 0;
}

}  // namespace

int Geod_ShiftGeoRect(const GeodGeoBox& in, GeodGeoBox* out, const GeodProjection& record, const char* datum) {
  if (!out || !datum) return 1;
  const std::string from(geodDatumText(record));
  GeodProjection source, target;
  if (boxRecord(in, record, from.c_str(), &source) != 0 || boxRecord(in, record, datum, &target) != 0) return 1;
  GeodTransformFunction function = nullptr;
  GeodTransform transform;
  if (Geod_MakeTransform(source, target, &function, &transform) != 0) return 1;
  // Both corners are copied first and out is written after both succeed, so in and out may be one
  // box. Two corners suffice because the result is again a rectangle along meridians and
  // parallels.
  GeodGeoPoint corners[2] = {{in.lat1, in.lon1}, {in.lat2, in.lon2}};
  for (GeodGeoPoint& corner : corners) {
    GeodXY plane;
    // The path is source datum to source plane, across to the target plane, and back to degrees of
    // position in the target datum.
    if (Geod_GeoToPlane(corner, &plane, source) != 0 || function(plane, &plane, &transform) != 0 ||
        Geod_PlaneToGeo(plane, &corner, target) != 0)
      return 1;
  }
  *out = {corners[0].lat, corners[0].lon, corners[1].lat, corners[1].lon};
  return 0;
}
