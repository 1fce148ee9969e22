// Image and external-object features: a file named in the feature, loaded
// once into the object cache and drawn at the feature's node, at natural
// size or at a width on paper; and the hit test of images.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/drawing_messages.h"
#include "output/core/pc_codes.h"
#include "output/engine/device_coords.h"
#include "output/engine/ext_objects.h"
#include "output/engine/object_cache.h"
#include "output/engine/object_paths.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "support/geodesy/projection_ops.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

constexpr int kShowObjects = 1;
constexpr std::size_t kObjectNameSize = 257;
// The chart's y axis points down the page (topology flag).
constexpr std::uint32_t kImageTopologyReversedY = kChTopoRingConvention;
// The file name of a chart that was never saved.
constexpr const char* kUnsavedChartName = ",,,";

// The node of a point feature, or false.
bool objectFeatureNode(_chart_* chart, ChFeature* feature, PointD* node) {
  // The reference must be a node and the node still live before its index is used to read a
  // position.
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !geometry || (*geometry & 0xF) != kChKindNode) return false;
  const std::int32_t index = chRefIndex(*geometry);
  if (!chart::model::isLiveElement(&chart->topology, kChKindNode, index)) return false;
  const _xy_ record = chart::model::Elements(&chart->topology).nodes()[index].position();
  *node = PointD{double(record.x), double(record.y)};
  return true;
}

// The chart file that relative object names start from.
std::string objectBasePath(_chart_* chart, PCOutputI* engine) {
  const char* name = chart && chart->name ? chart->name : "";
  // An unsaved chart has no folder of its own, so the name of the engine's active chart stands in.
  // Without an engine the placeholder name itself is returned.
  if (std::strcmp(name, kUnsavedChartName) == 0 && engine) {
    const _chart_* active = engine->GetActiveChart();
    name = active && active->name ? active->name : "";
  }
  return name;
}

// Without a projection the scale is 0, which makes the natural-size zoom 0 as well.
double chartScaleOf(const _chart_* chart) { return chart && chart->projection ? Geod_GetScale(*chart->projection) : 0; }

// The two points may be any opposite corners: (100, 50) and (40, 80) give the rectangle 40, 50,
// 100, 80.
gdi::RECT normalisedRect(const PointD& a, const PointD& b) {
  const std::int32_t x1 = TruncatedDevice(a.x), y1 = TruncatedDevice(a.y);
  const std::int32_t x2 = TruncatedDevice(b.x), y2 = TruncatedDevice(b.y);
  return gdi::RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

}  // namespace

// Where an image lands on the device: its anchor, far corner and zoom.
struct ImagePlacement {
  // The caller sets anchor first; placeImage reads it and fills in far and zoom.
  PointD anchor, far;
  double zoom = 1;
};

// Steps shared by drawing and hit-testing images: the size of the object on
// the device context and the corner it reaches at the feature's width.
static bool placeImage(PCDrawer& drawer, gdi::HDC dc, _chart_* chart, const PointD& node, double paperWidth,
                       kwxExtObjectBase* object, ImagePlacement* out) {
  const gdi::SIZE size = object->GetSize(dc);
  const double cx = size.cx, cy = size.cy;
  // Width 0 means natural size, scaled by how much the view enlarges the chart. With chart scale
  // 10000, view scale 5000 and scaleFactor 1 the zoom is 2, so an object of 30 by 20 reaches 60 by
  // 40 from the anchor. A view scale of 0 gives zoom 0 instead of a division by zero.
  if (paperWidth == 0) {
    const double viewScale = drawer.owner()->GetViewScale();
    out->zoom = viewScale != 0 ? chartScaleOf(chart) * drawer.scaleFactor / viewScale : 0;
    out->far = PointD{out->anchor.x + out->zoom * cx, out->anchor.y + out->zoom * cy};
    return true;
  }
  // Both the aspect ratio and the zoom below divide by cx.
  if (cx == 0) return false;
  // In direct mode the width becomes device units by paperFactor alone. A result of 200 for an
  // object of 400 by 100 gives a height of 50 and a zoom of 0.5.
  if (drawer.directMode) {
    const double width = paperWidth * drawer.paperFactor;
    out->far = PointD{out->anchor.x + width, out->anchor.y + cy / cx * width};
  } else {
    // The far corner must lie below the node on the page, which is towards smaller y unless the
    // flag says that the chart's y axis points down.
    const double down = (chart->topology.flags & kImageTopologyReversedY) ? 1 : -1;
    if (!drawer.ChartToDevice(node.x + paperWidth, node.y + down * paperWidth * cy / cx, &out->far)) return false;
  }
  // The zoom comes from the width alone; one factor serves both directions when the picture is
  // drawn.
  out->zoom = (out->far.x - out->anchor.x) / cx;
  return true;
}

// The feature's cached object, or one loaded from the path resolve gives;
// null (with the log line of kind) when there is no name or no file.
template <typename Object, typename Resolve>
static kwxExtObjectBase* featureObject(PCDrawer& drawer, _chart_* chart, ChFeature* feature, DrawingMessage noName,
                                       DrawingMessage cannotLoad, Resolve&& resolve) {
  ChFeatureTable* table = chart->featureTable;
  // A cached object is returned before the name is read, so neither the file nor a message is
  // touched again.
  if (kwxExtObjectBase* cached = CachedFeatureObject(table, feature)) return cached;
  // Messages count features from 1, while rows start at 0.
  const int number = ch_FeatureRow(table, feature) + 1;
  char name[kObjectNameSize];
  if (!GetAttrTextAnsi(kAttrDrawingStyle, feature, name, sizeof name)) {
    drawer.Message(drawingMessageFormat(noName), number);
    return nullptr;
  }
  const std::string path = resolve(objectBasePath(chart, drawer.owner()), std::string(name));
  auto object = std::make_unique<Object>();
  // A failed load leaves nothing in the cache here, so the next call tries the file again and logs
  // again.
  if (!object->Load(path)) {
    drawer.Message(drawingMessageFormat(cannotLoad), number, path.c_str());
    return nullptr;
  }
  // Ownership passes to the cache; callers get a plain pointer that they must not delete.
  return CacheFeatureObject(table, feature, std::move(object));
}

// A negative highlight draws the picture itself. Any other value is taken as a colour, and the
// picture's rectangle is hatched and framed in it, even when the show mode hides objects.
void PCDrawer::DrawImage(gdi::HDC dc, _chart_* chart, ChFeature* feature, int highlight) {
  if (highlight < 0 && !(outputEngine->GetShowMode() & kShowObjects)) return;
  PointD node;
  if (!objectFeatureNode(chart, feature, &node)) return;
  // A missing width reads as 0 and so selects natural size in placeImage.
  const double paperWidth = AttrNumber(FindFeatureAttr(feature, kAttrWidth)).value_or(0);
  ImagePlacement place;
  if (!ChartToDevice(node.x, node.y, &place.anchor)) return;
  kwxExtObjectBase* picture = featureObject<kwxPicture>(
      *this, chart, feature, DrawingMessage::kImageNoName, DrawingMessage::kImageCannotLoad,
      [](const std::string& base, const std::string& name) { return ResolveImagePath(base, name, ObjectFileExists); });
  if (!picture || !placeImage(*this, dc, chart, node, paperWidth, picture, &place)) return;
  const gdi::RECT rect = normalisedRect(place.anchor, place.far);
  if (deviceMode && !RectVisible(dc, &rect)) return;
  // An image is dropped only when both sides are too small: with minSize 3, one of 2 by 50 is
  // still drawn.
  if (rect.right - rect.left < minSize && rect.bottom - rect.top < minSize) return;
  if (highlight < 0) {
    picture->Draw(dc, TruncatedDevice(place.anchor.x), TruncatedDevice(place.anchor.y), place.zoom);
    return;
  }
  const auto colour = static_cast<gdi::COLORREF>(highlight);
  const int saved = gdi::SaveDC(dc);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const gdi::HBRUSH brush = gdi::CreateHatchBrush(gdi::HS_DIAGCROSS, colour);
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, colour);
  gdi::SelectObject(dc, brush);
  gdi::SelectObject(dc, pen);
  const gdi::POINT corners[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
                                 {rect.left, rect.bottom}};
  gdi::Polygon(dc, corners, 4);
  // The old brush and pen must be back in the context before the new ones are deleted, because GDI
  // does not allow deleting objects that are still selected.
  gdi::RestoreDC(dc, saved);
  gdi::DeleteObject(brush);
  gdi::DeleteObject(pen);
}

// External objects ignore the width attribute and scaleFactor: their zoom is chart scale over view
// scale alone. highlight only decides whether the show mode is asked; it changes nothing in the
// drawing.
void PCDrawer::DrawExtObject(gdi::HDC dc, _chart_* chart, ChFeature* feature, int highlight) {
  if (highlight < 0 && !(outputEngine->GetShowMode() & kShowObjects)) return;
  PointD node, anchor;
  if (!objectFeatureNode(chart, feature, &node) || !ChartToDevice(node.x, node.y, &anchor)) return;
  kwxExtObjectBase* object = featureObject<kwxExtObject>(*this, chart, feature, DrawingMessage::kExtObjectNoName,
                                                         DrawingMessage::kExtObjectCannotLoad, ResolveExtObjectPath);
  if (!object) return;
  const gdi::SIZE size = object->GetSize(dc);
  // This first size check uses the unscaled object; the one below repeats it with the zoomed
  // rectangle.
  if (size.cx < minSize && size.cy < minSize) return;
  const double viewScale = outputEngine->GetViewScale();
  const double zoom = viewScale != 0 ? chartScaleOf(chart) / viewScale : 0;
  const gdi::RECT rect = normalisedRect(anchor, PointD{anchor.x + zoom * size.cx, anchor.y + zoom * size.cy});
  if (!gdi::RectVisible(dc, &rect)) return;
  if (rect.right - rect.left < minSize && rect.bottom - rect.top < minSize) return;
  object->Draw(dc, TruncatedDevice(anchor.x), TruncatedDevice(anchor.y), zoom);
}

// The rectangle is found by the same steps as in DrawImage, so the test answers for what is drawn.
// A missing name or a failed load gives 0 without a message.
int PCDrawer::HitTestImage(gdi::HDC dc, _chart_* chart, ChFeature* feature, const std::int32_t* rect, int mode) {
  PointD node;
  if (!rect || !objectFeatureNode(chart, feature, &node)) return 0;
  const double paperWidth = AttrNumber(FindFeatureAttr(feature, kAttrWidth)).value_or(0);
  ImagePlacement place;
  if (!ChartToDevice(node.x, node.y, &place.anchor)) return 0;
  kwxExtObjectBase* picture = CachedFeatureObject(chart->featureTable, feature);
  if (!picture) {
    char name[kObjectNameSize];
    if (!GetAttrTextAnsi(kAttrDrawingStyle, feature, name, sizeof name)) return 0;
    auto loaded = std::make_unique<kwxPicture>();
    if (!loaded->Load(FolderOfPath(objectBasePath(chart, outputEngine)).append(name))) return 0;
    // The picture joins the cache that DrawImage reads, so later drawing and testing need no
    // second load.
    picture = CacheFeatureObject(chart->featureTable, feature, std::move(loaded));
  }
  if (!picture || !placeImage(*this, dc, chart, node, paperWidth, picture, &place)) return 0;
  const gdi::RECT image = normalisedRect(place.anchor, place.far);
  // Touching edges count. An image from 90 to 110 in x, tested against a rectangle ending at 100,
  // can hit here but fails the containment test below.
  if (mode == 0)
    return rect[0] <= image.right && rect[2] >= image.left && rect[1] <= image.bottom && rect[3] >= image.top;
  return rect[0] <= image.left && rect[2] >= image.right && rect[1] <= image.top && rect[3] >= image.bottom;
}

}  // namespace output
