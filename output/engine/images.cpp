// Image and external-object features: a named file loaded once into the
// object cache and drawn at its natural size or at a paper width, hatched
// in the highlight colour instead when one is given; and the image hit test.

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "chart/model/element_tables.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/drawing_messages.h"
#include "output/core/pc_codes.h"
#include "output/engine/device_coords.h"
#include "output/engine/feature_objects.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "support/geodesy/projection_ops.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

constexpr int kShowImages = 1;
constexpr char kNoFileChart[] = ",,,";
constexpr std::uint32_t kImageReversedY = kChTopoRingConvention;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The folder of a path, separator included ("" without one).
std::string folderOf(const std::string& path) {
  const std::size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string lastComponent(const std::string& path) {
  const std::size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? path : path.substr(last + 1);
}

std::string nativePath(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace

std::string ResolveImagePath(const std::string& base, const std::string& name) {
  const bool hasSeparator = name.find_first_of("\\/") != std::string::npos;
  if (name.empty() || !hasSeparator) return folderOf(base) + name;
  if (!std::filesystem::exists(nativePath(name))) return folderOf(base) + lastComponent(name);
  return name;
}

std::string ResolveObjectPath(const std::string& base, const std::string& name) {
  if (!name.empty() && (isSeparator(name[0]) || (name.size() > 1 && name[1] == ':'))) return name;
  return folderOf(base) + name;
}

std::string PCDrawer::chartBasePath(_chart_* chart) {
  const std::string name = chart && chart->name ? chart->name : "";
  if (name != kNoFileChart) return name;
  _chart_* active = outputEngine->GetActiveChart();
  return active && active->name ? active->name : "";
}

bool PCDrawer::imageFrame(_chart_* chart, ChFeature* feature, gdi::HDC dc, kwxExtObjectBase* object,
                          gdi::RECT* frame, PointD* anchor, double* zoom) {
  const ChElementRef* geometry = ch_GetFeatureGeomRef(feature);
  const ChNodeRecord& node = chart->topology.tables->nodes.records[chRefIndex(*geometry)];
  const double width = AttrNumber(FindFeatureAttr(feature, kAttrWidth)).value_or(0);
  if (!ChartToDevice(node.x, node.y, anchor)) return false;
  const gdi::SIZE size = object->GetSize(dc);
  if (size.cx <= 0 || size.cy <= 0) return false;
  PointD far;
  if (width == 0) {
    const double chartScale = chart->projection ? Geod_GetScale(*chart->projection) : 0;
    const double viewScale = outputEngine->GetViewScale();
    *zoom = viewScale > 0 ? chartScale * scaleFactor / viewScale : 1;
    far = PointD{anchor->x + *zoom * size.cx, anchor->y + *zoom * size.cy};
  } else if (directMode) {
    far = PointD{anchor->x + width * paperFactor, anchor->y + double(size.cy) / size.cx * width * paperFactor};
    *zoom = (far.x - anchor->x) / size.cx;
  } else {
    const double down = (chart->topology.flags & kImageReversedY) ? 1 : -1;
    if (!ChartToDevice(node.x + width, node.y + down * width * size.cy / size.cx, &far)) return false;
    *zoom = (far.x - anchor->x) / size.cx;
  }
  *frame = gdi::RECT{TruncatedDevice(anchor->x), TruncatedDevice(anchor->y), TruncatedDevice(far.x),
                     TruncatedDevice(far.y)};
  return true;
}

kwxExtObjectBase* PCDrawer::featureObject(_chart_* chart, ChFeature* feature, bool picture, bool log) {
  ChFeatureTable* table = chart->featureTable;
  if (kwxExtObjectBase* cached = FindFeatureObject(table, feature)) return cached;
  const int number = ch_FeatureRow(table, feature) + 1;
  char name[kAttrTextSize];
  if (!GetAttrTextAnsi(kAttrStyleName, feature, name, sizeof name)) {
    if (log) Message(drawingMessageFormat(picture ? DrawingMessage::kImageNoName : DrawingMessage::kExtObjectNoName), number);
    return nullptr;
  }
  const std::string base = chartBasePath(chart);
  const std::string path = picture ? (log ? ResolveImagePath(base, name) : folderOf(base) + name)
                                   : ResolveObjectPath(base, name);
  std::unique_ptr<kwxExtObjectBase> object;
  if (picture) {
    object = std::make_unique<kwxPicture>();
  } else {
    object = std::make_unique<kwxExtObject>();
  }
  if (!object->Load(nativePath(path))) {
    if (log)
      Message(drawingMessageFormat(picture ? DrawingMessage::kImageCannotLoad : DrawingMessage::kExtObjectCannotLoad),
              number, path.c_str());
    return nullptr;
  }
  return StoreFeatureObject(table, feature, std::move(object));
}

void PCDrawer::DrawImage(gdi::HDC dc, _chart_* chart, ChFeature* feature, int highlight) {
  if (highlight < 0 && !(outputEngine->GetShowMode() & kShowImages)) return;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !geometry || (*geometry & 0xF) != kChKindNode ||
      !chart::model::isLiveElement(&chart->topology, kChKindNode, chRefIndex(*geometry)))
    return;
  PointD anchor;
  const ChNodeRecord& node = chart->topology.tables->nodes.records[chRefIndex(*geometry)];
  if (!ChartToDevice(node.x, node.y, &anchor)) return;
  kwxExtObjectBase* picture = featureObject(chart, feature, true, true);
  if (!picture) return;
  gdi::RECT frame;
  double zoom = 1;
  if (!imageFrame(chart, feature, dc, picture, &frame, &anchor, &zoom)) return;
  if (deviceMode && !RectVisible(dc, &frame)) return;
  if (std::abs(frame.right - frame.left) < minSize && std::abs(frame.bottom - frame.top) < minSize) return;
  if (highlight < 0) {
    picture->Draw(dc, TruncatedDevice(anchor.x), TruncatedDevice(anchor.y), zoom);
    return;
  }
  const int saved = gdi::SaveDC(dc);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const auto colour = static_cast<gdi::COLORREF>(highlight);
  const gdi::HBRUSH brush = gdi::CreateHatchBrush(gdi::HS_DIAGCROSS, colour);
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, colour);
  gdi::SelectObject(dc, brush);
  gdi::SelectObject(dc, pen);
  const gdi::POINT corners[4] = {{frame.left, frame.top}, {frame.right, frame.top}, {frame.right, frame.bottom},
                                 {frame.left, frame.bottom}};
  gdi::Polygon(dc, corners, 4);
  gdi::RestoreDC(dc, saved);
  gdi::DeleteObject(brush);
  gdi::DeleteObject(pen);
}

void PCDrawer::DrawExtObject(gdi::HDC dc, _chart_* chart, ChFeature* feature, int highlight) {
  if (highlight < 0 && !(outputEngine->GetShowMode() & kShowImages)) return;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !geometry || (*geometry & 0xF) != kChKindNode ||
      !chart::model::isLiveElement(&chart->topology, kChKindNode, chRefIndex(*geometry)))
    return;
  const ChNodeRecord& node = chart->topology.tables->nodes.records[chRefIndex(*geometry)];
  PointD anchor;
  if (!ChartToDevice(node.x, node.y, &anchor)) return;
  kwxExtObjectBase* object = featureObject(chart, feature, false, true);
  if (!object) return;
  const gdi::SIZE size = object->GetSize(dc);
  if (size.cx < minSize && size.cy < minSize) return;
  const double chartScale = chart->projection ? Geod_GetScale(*chart->projection) : 0;
  const double viewScale = outputEngine->GetViewScale();
  const double zoom = viewScale > 0 ? chartScale / viewScale : 1;
  const gdi::RECT frame{TruncatedDevice(anchor.x), TruncatedDevice(anchor.y), TruncatedDevice(anchor.x + zoom * size.cx),
                        TruncatedDevice(anchor.y + zoom * size.cy)};
  if (gdi::RectVisible(dc, &frame) &&
      (std::abs(frame.right - frame.left) >= minSize || std::abs(frame.bottom - frame.top) >= minSize))
    object->Draw(dc, frame.left, frame.top, zoom);
}

int PCDrawer::HitTestImage(gdi::HDC dc, _chart_* chart, ChFeature* feature, const std::int32_t* rect, int mode) {
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !rect || !geometry || (*geometry & 0xF) != kChKindNode ||
      !chart::model::isLiveElement(&chart->topology, kChKindNode, chRefIndex(*geometry)))
    return 0;
  kwxExtObjectBase* picture = featureObject(chart, feature, true, false);
  if (!picture) return 0;
  gdi::RECT frame;
  PointD anchor;
  double zoom = 1;
  if (!imageFrame(chart, feature, dc, picture, &frame, &anchor, &zoom)) return 0;
  const std::int32_t x1 = std::min(frame.left, frame.right), x2 = std::max(frame.left, frame.right);
  const std::int32_t y1 = std::min(frame.top, frame.bottom), y2 = std::max(frame.top, frame.bottom);
  if (mode == 0) return x1 <= rect[2] && x2 >= rect[0] && y1 <= rect[3] && y2 >= rect[1] ? 1 : 0;
  return rect[0] <= x1 && rect[2] >= x2 && rect[1] <= y1 && rect[3] >= y2 ? 1 : 0;
}

}  // namespace output
