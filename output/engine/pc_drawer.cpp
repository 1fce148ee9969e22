// The drawer frame: its fields, scratch memory and the local drawers.

#include "output/engine/pc_drawer.h"

#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"

namespace output {

namespace gdi = platform::gdi;

namespace {
// Sets up and releases the drawer's scratch heap and configures two local drawers for work outside
// a drawing pass. Their constructors run after PCDrawer's and replace its default scales, which
// their MapPoint overrides must match.
constexpr std::size_t kDrawerHeapBytes = 65536;
constexpr double kHundredthsPerInch = 2540.0;
constexpr double kPointsPerInch = 72.0;
}  // namespace

PCDrawer::PCDrawer(PCOutputI* owner) : outputEngine(owner) {
  heap = Tool_HeapCreate(kDrawerHeapBytes, 0);
  // Either allocation may fail and leave occupied null; the destructor checks both pointers.
  if (heap) occupied = Tool_HeapAlloc(heap, kDrawerScratchBytes);
}

PCDrawer::~PCDrawer() {
  if (heap) {
    if (occupied) Tool_HeapFree(heap, occupied);
    Tool_HeapDestroy(heap);
  }
}

GraphDict_t* PCDrawer::dictionaryOf(const _chart_* chart) { return GetChartOutputObject(chart); }

BorderLocalDrawer::BorderLocalDrawer(PCOutputI* owner, std::int32_t direct) : PCDrawer(owner) {
  unitsPer001mm = 1.0;
  // 2540 / 72 gives about 35.28 units per point.
  unitsPerPoint = kHundredthsPerInch / kPointsPerInch;
  deviceMode = 0;
  directMode = direct;
  paperFactor = 1;
  scaleFactor = 1;
}

int BorderLocalDrawer::MapPoint(const PointD& in, PointD* out) {
  *out = in;
  return 1;
}

DeviceLocalDrawer::DeviceLocalDrawer(PCOutputI* owner, gdi::HDC dc) : PCDrawer(owner) {
  // The vertical resolution serves both axes: at 96 dpi, 2540 hundredths of a millimetre map to 96
  // units.
  const double dpi = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
  unitsPer001mm = dpi / kHundredthsPerInch;
  unitsPerPoint = dpi / kPointsPerInch;
  deviceMode = 0;
  directMode = 0;
  paperFactor = 1;
  scaleFactor = 1;
}

int DeviceLocalDrawer::MapPoint(const PointD& in, PointD* out) {
  *out = PointD{in.x * unitsPer001mm, in.y * unitsPer001mm};
  return 1;
}

}  // namespace output
