#include "kwlib/maptool/view/map_view.h"

#include <utility>

namespace kwlib::maptool {
namespace {

constexpr std::int32_t kDefaultDeviceSize = 5000;
constexpr double kDefaultScale = 1000000;

std::int32_t toUnits(double degrees) { return static_cast<std::int32_t>(degrees * kAngleUnitsPerDegree); }

}  // namespace

MapView* MapView_Init(MapView* view) {
  *view = MapView{};
  IntMercator_Init(&view->frameA, 0, 0, kDefaultDeviceSize, kDefaultDeviceSize, kDefaultScale);
  IntMercator_Init(&view->frameB, 0, 0, kDefaultDeviceSize, kDefaultDeviceSize, kDefaultScale);
  return view;
}

void MapView_Free(MapView* view) {
  view->dependents.clear();
  view->dependents.shrink_to_fit();
}

void MapView_SetFrame(MapView* view, IntPoint32 corner1, IntPoint32 corner2, double referenceLongitude,
                      double referenceLatitude, double centreLatitude, double scale, double deviceSize) {
  view->corners[0] = corner1;
  view->corners[1] = corner2;
  view->referenceLongitude = referenceLongitude;
  view->referenceLatitude = referenceLatitude;
  view->centreLatitude = centreLatitude;
  view->scale = scale;
  view->deviceSize = deviceSize;
  const auto size = static_cast<std::int32_t>(deviceSize);
  IntMercator_Init(&view->frameB, toUnits(referenceLongitude), toUnits(centreLatitude), size, size,
                   static_cast<std::int32_t>(scale));
  const IntPoint32 reference{toUnits(referenceLongitude), toUnits(referenceLatitude)};
  IntMercator_GeoToPlaneInt(&view->frameB, &reference, &view->origin, 1, false);
  IntPoint32 geo[2];
  view->wrap = false;
  MapView_DeviceToGeo(view->corners, view, geo, 2);
  view->wrap = geo[1].x < geo[0].x;
}

void MapView_Update(MapView* view) {
  for (MapView* dependent : view->dependents) {
    std::vector<MapView*> own = std::move(dependent->dependents);
    *dependent = *view;
    dependent->dependents = std::move(own);
    MapView_SetFrame(dependent, view->corners[0], view->corners[1], view->referenceLongitude,
                     view->referenceLatitude, view->centreLatitude, view->scale, view->deviceSize);
  }
}

void MapView_DeviceToGeo(const IntPoint32* points, const MapView* view, IntPoint32* out, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const IntPoint32 plane{points[i].x - view->origin.x, view->origin.y - points[i].y};
    MapView_PlaneToGeo(&view->frameB, &plane, &out[i], 1);
  }
}

void MapView_DeviceRectToGeo(IntPoint32* out, const MapView* view, const std::int32_t (&rect)[4]) {
  const IntPoint32 corners[2] = {{rect[0], rect[1]}, {rect[2], rect[3]}};
  MapView_DeviceToGeo(corners, view, out, 2);
  std::swap(out[0].y, out[1].y);
}

void MapView_DeviceToGeoPoint(const MapView* view, IntPoint32 device, IntPoint32* out) {
  MapView_DeviceToGeo(&device, view, out, 1);
}

void MapView_GeoToDevice(IntPoint32 point, const MapView* view, IntPoint32* out) {
  IntPoint32 plane;
  IntMercator_GeoToPlaneInt(&view->frameB, &point, &plane, 1, view->wrap);
  *out = {view->origin.x + plane.x, view->origin.y - plane.y};
}

}  // namespace kwlib::maptool
