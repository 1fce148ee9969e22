// Depth soundings: the whole figure in the sounding font with the tenths as
// one smaller digit set lower to the right, optionally in brackets,
// underlined for negative depths, at a point or at the middle of each part
// of a line.

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/drawing_messages.h"
#include "output/core/feature_attrs.h"
#include "output/core/feature_marks.h"
#include "output/engine/device_coords.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "presentation/graphdict/graph_dict.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

constexpr int kShowSoundings = 0x10;
constexpr double kTenthsGap = 20;
constexpr double kTenthsDrop = 30;
constexpr double kItalicBracketShift = 20;

// Callers pass values of 0 or more, so no minus sign appears.
std::u16string decimalDigits(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The figure's place on a polyline: its middle, reading left to right.
void anchorOnPolyline(int count, const PointD* points, double rotation, PointD* anchor, double* direction) {
  double length = 0;
  // The total length is needed first, then a second walk uses up half of it. For (0,0), (100,0),
  // (100,50) the half is 75 and the figure lands at (75,0).
  for (int i = 1; i < count; ++i) length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  *anchor = points[0];
  *direction = rotation;
  // When all points coincide there is no direction to follow, so the first point and the plain
  // rotation stand.
  if (length == 0) return;
  double remaining = length / 2;
  // A half-length left over after the last segment puts the figure at the end.
  *anchor = points[count - 1];
  for (int i = 1; i < count; ++i) {
    const double dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
    const double segment = std::hypot(dx, dy);
    // A middle falling exactly on a joint belongs to the segment before it, which then sets the
    // direction.
    if (remaining > segment) {
      remaining -= segment;
      continue;
    }
    const double t = segment > 0 ? remaining / segment : 0;
    *anchor = PointD{points[i - 1].x + t * dx, points[i - 1].y + t * dy};
    double degrees = std::atan2(dy, dx) * 180 / std::numbers::pi;
    // Segments pointing left are turned half round so the figure is not upside down: 135 becomes
    // 315, the same as -45. Exactly -90 is kept and 90 is turned. The rotation is added afterwards
    // and does not affect this choice.
    if (degrees >= 90 || degrees < -90) degrees += 180;
    *direction = degrees + rotation;
    return;
  }
}

}  // namespace

// Reduces the geometry to single points or two-point parts and hands each to DrawSounding. A node
// gives one figure, a line one for each of its edges. The show mode is obeyed only for a negative
// colour, which stands for the feature's own.
void PCDrawer::DrawSoundingFeature(gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour,
                                   StringBorders* borders) {
  if (colour < 0 && !(outputEngine->GetShowMode() & kShowSoundings)) return;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !geometry) return;
  const ChTopology* topology = &chart->topology;
  const std::int32_t index = chRefIndex(*geometry);
  // Only direct mode converts to device coordinates; otherwise the chart coordinates are passed
  // on.
  const auto mapped = [&](PointD p) {
    if (directMode) ChartToDevice(p.x, p.y, &p);
    return p;
  };
  const std::uint32_t kind = *geometry & 0xF;
  if (kind == kChKindNode) {
    if (!chart::model::isLiveElement(topology, kChKindNode, index)) return;
    const _xy_ node = chart::model::Elements(topology).nodes()[index].position();
    const PointD at = mapped(PointD{double(node.x), double(node.y)});
    DrawSounding(dc, chart, feature, 1, &at, colour, borders);
    return;
  }
  if (kind != kChKindEdge && kind != kChKindLine) return;
  EdgeWalker walker;
  // An edge is walked by itself, a line through its edges.
  if (!walker.Init(topology, index, kind == kChKindEdge ? kWalkSingleEdge : 0)) return;
  if (walker.Start() == kWalkEnd) {
    const ChExtent& box = kind == kChKindEdge ? chart::model::Elements(topology).edges()[index].box()
                                              : chart::model::Elements(topology).lines()[index].box();
    // The walk ended at once, so there is no segment to follow. Only a box shrunk to a single
    // point gets a figure; anything larger is left out.
    if (box.xmin != box.xmax || box.ymin != box.ymax) return;
    const PointD at = mapped(PointD{double(walker.current().x), double(walker.current().y)});
    DrawSounding(dc, chart, feature, 1, &at, colour, borders);
    return;
  }
  PointD start{double(walker.current().x), double(walker.current().y)};
  PointD end = start;
  const auto drawPart = [&] {
    PointD ends[2] = {start, end};
    // The ends are sorted by chart x before they are converted, so the part runs from left to
    // right in the chart.
    if (end.x < start.x) std::swap(ends[0], ends[1]);
    ends[0] = mapped(ends[0]);
    ends[1] = mapped(ends[1]);
    DrawSounding(dc, chart, feature, 2, ends, colour, borders);
  };
  for (;;) {
    // Read before the walker moves on: when the next step enters another edge or ends the walk,
    // this is still the end of the part just finished.
    end = PointD{double(walker.next().x), double(walker.next().y)};
    const int step = walker.NextNonEmpty();
    if (step == kWalkEnd) break;
    // Within an edge only the end moves, so its bends are ignored and the figure sits midway
    // between the edge's two ends. Edges A-B-C and C-D give the parts A-C and C-D.
    if (step == kWalkSameEdge) continue;
    drawPart();
    start = PointD{double(walker.current().x), double(walker.current().y)};
  }
  // The loop leaves at the end of the walk with the last part not yet drawn.
  drawPart();
}

// Works from cheap tests to costly ones: size, depth and visibility come before colour and font
// measuring. The layout is then computed along and across the reading direction and rotated about
// the anchor. Brackets and tenths are drawn first, the whole digits last.
void PCDrawer::DrawSounding(gdi::HDC dc, _chart_* chart, ChFeature* feature, int count, const PointD* points,
                            int colour, StringBorders* borders) {
  if (count <= 0 || !points || !chart || !feature) return;
  GraphDict_t* dict = dictionaryOf(chart);
  if (!dict) return;
  auto attrs = std::make_unique<SoundingAttrs>();
  ReadSoundingAttrs(feature, attrs.get());
  const double size = attrs->fontHeight * unitsPerPoint;
  // Figures too small at the current scale are skipped before any message can be given.
  if (std::fabs(size) * scaleFactor < minSize) return;
  PointD anchor;
  double direction = 0;
  if (count == 1) {
    anchor = points[0];
    // A single point has no line to follow, so its own angle is combined with the view rotation.
    direction = attrs->angle + outputEngine->GetViewRotation();
  } else {
    anchorOnPolyline(count, points, attrs->angle, &anchor, &direction);
  }
  anchor = PointD{anchor.x + attrs->offsetX * paperFactor, anchor.y + attrs->offsetY * paperFactor};
  const int number = ch_FeatureRow(chart->featureTable, feature) + 1;
  if (!attrs->depth) {
    Message(drawingMessageFormat(DrawingMessage::kSoundingNoValue), number);
    return;
  }
  const double magnitude = std::fabs(*attrs->depth);
  double whole = 0;
  const double fraction = std::modf(magnitude, &whole);
  // Tenths are cut off, not rounded: 5.19 shows 1. The small addition makes up for binary
  // fractions, since 5.1 leaves slightly less than 0.1 and would otherwise show 0.
  const auto tenths = static_cast<int>(std::trunc(fraction * 10 + 0.0005));
  const std::u16string digits = decimalDigits(static_cast<long long>(std::trunc(whole + 0.0005)));
  const auto n = static_cast<double>(digits.size());
  // A rough box, as the fonts are not measured yet: each digit counts as one full size to either
  // side. Two digits at size 30 reach 60.5 sideways and 30.5 up and down. If the anchor cannot be
  // mapped, the test is skipped and drawing goes on.
  if (visibilityTest) {
    PointD device;
    if (MapPoint(anchor, &device)) {
      const double o = size * scaleFactor;
      const gdi::RECT box{TruncatedDevice(device.x - n * o - 0.5), TruncatedDevice(device.y - o - 0.5),
                          TruncatedDevice(device.x + n * o + 0.5), TruncatedDevice(device.y + o + 0.5)};
      if (hitPoint && (hitPoint->x < box.left || hitPoint->x > box.right || hitPoint->y < box.top ||
                       hitPoint->y > box.bottom))
        return;
      if (!RectVisible(dc, &box)) return;
    }
  }
  const char* face = attrs->fontName[0] ? attrs->fontName : kDefaultTextFace;
  bool italic = false, brackets = false, centred = false;
  for (const std::uint8_t code : AttrByteList(attrs->styles)) {
    if (code == 1) italic = true;
    if (code == 2) brackets = true;
    if (code == 3) centred = true;
  }
  // The hollow mark matters only in the feature's own colour; an edit colour further down forces
  // the outline as well.
  outlineMode = colour < 0 && IsFeatureHollow(feature) ? 1 : outputEngine->IsDrawOutline();
  char colourName[kAttrTextSize] = "";
  GraphColour rgb;
  // The record points into the local buffer, so it must not be used after this method returns.
  rgb.name = colourName;
  rgb.nameSize = sizeof colourName;
  // A colour passed in wins over the attribute. A missing attribute is reported and replaced by
  // the default, a lone line feed selects the edit colour, and a name that cannot be parsed ends
  // the drawing.
  if (colour >= 0) {
    rgb.rgb = colour;
  } else if (!attrs->colour[0]) {
    Message(drawingMessageFormat(DrawingMessage::kSoundingNoColour), number);
    ParseColour(kDefaultSoundingColour, dict, &rgb);
  } else if (std::string_view(attrs->colour) == "\n") {
    rgb.rgb = static_cast<std::int32_t>(outputEngine->GetEditColor());
    outlineMode = 1;
  } else if (!ParseColour(attrs->colour, dict, &rgb)) {
    Message(drawingMessageFormat(DrawingMessage::kSoundingUnknownColour), number, attrs->colour);
    return;
  }
  const SoundingFontMeasure& wholeFont = soundingFonts.Measure(face, attrs->fontHeight, italic);
  if (wholeFont.status != GRAPHDICT_FONT_OK) {
    Message(drawingMessageFormat(DrawingMessage::kSoundingCannotCreateFont), number, face);
    return;
  }
  const double s = paperFactor;
  std::vector<double> widths;
  double sumWidths = 0;
  for (const char16_t digit : digits) {
    widths.push_back(wholeFont.widthOf(digit));
    sumWidths += widths.back();
  }
  const double openWidth = wholeFont.widthOf(u'(');
  double tenthsWidth = 0;
  const std::u16string tenthsText = decimalDigits(tenths);
  // With no tenths the second font is never measured and no small digit is drawn, so 12.0 shows as
  // 12.
  if (tenths != 0) {
    const SoundingFontMeasure& tenthsFont = soundingFonts.Measure(face, attrs->fontHeight * attrs->size, italic);
    if (tenthsFont.status != GRAPHDICT_FONT_OK) {
      Message(drawingMessageFormat(DrawingMessage::kSoundingCannotCreateFont), number, face);
      return;
    }
    tenthsWidth = tenthsFont.widthOf(tenthsText[0]);
  }
  // The feature's own gap and drop are added to the fixed ones before scaling.
  const double gapX = (attrs->tenthsGap + kTenthsGap) * s, gapY = (attrs->tenthsDrop + kTenthsDrop) * s;
  const double w = sumWidths * s, t = tenthsWidth * s;
  const double cellHeight = wholeFont.height, ascent = wholeFont.ascent;
  const bool centredFigure = centred && tenths != 0;
  // Normally only the whole digits are centred and the tenths hang out to the right; the centred
  // style balances both. With w 40, t 10 and gapX 20 the left edge is at -20 or -35.
  const double dx = centredFigure ? -(gapX + w + t) / 2 : -w / 2;
  // Puts the middle of the font cell on the anchor: an ascent of 80 in a cell of 100 gives 30 at a
  // scale of 1. In the centred style with a gapY of 30 it gives 0.
  const double dy = centredFigure ? ((ascent - cellHeight / 2) * s - gapY) / 2 : (ascent - cellHeight / 2) * s;
  std::vector<std::uint8_t> styleList{0};
  if (italic) styleList.push_back(2);
  if (*attrs->depth < 0) styleList.push_back(4);
  // The first byte holds the number of styles after it, so it is set last: a negative italic
  // figure gives 2, 2, 4.
  styleList[0] = static_cast<std::uint8_t>(styleList.size() - 1);
  const double theta = direction * std::numbers::pi / 180;
  // Turns an offset along (u) and across (v) the reading direction into a position; at 90 degrees,
  // u = 10 moves 10 in y.
  const auto at = [&](double u, double v) {
    return PointD{anchor.x + u * std::cos(theta) - v * std::sin(theta), anchor.y + u * std::sin(theta) + v * std::cos(theta)};
  };
  const double viewRotation = outputEngine->GetViewRotation();
  // The view rotation is already in the direction of a single point and cancels out here: angle 30
  // in a view turned by 10 gives a direction of 40 and a character angle of -30.
  const double charAngle = viewRotation - direction;
  const auto drawChar = [&](char16_t character, const PointD& where, double height) {
    DrawCharAt(dc, face, height, charAngle, italic ? 1 : 0, 0, 0, where, &rgb, character, borders);
  };
  if (brackets) {
    drawChar(u'(', at(dx - openWidth * s, dy), size * scaleFactor);
    // By symmetry this is the right edge of the figure. In the normal style the tenths stick out
    // beyond it, so the bracket moves past them: with w 40, t 10 and gapX 20 to 50 instead of 20.
    double g = -dx;
    if (tenths != 0 && !centredFigure) {
      g = w / 2 + t + gapX;
      if (italic) g += kItalicBracketShift * unitsPer001mm * s;
    }
    drawChar(u')', at(g, dy), size * scaleFactor);
  }
  if (tenths != 0)
    drawChar(tenthsText[0], at(dx + w + gapX, dy + (cellHeight - ascent) * s + gapY),
             size * attrs->size * scaleFactor);
  const PointD base = at(dx, dy);
  const PointD p{base.x + 0.5, base.y + 0.5};
  // A straight path exactly as long as the digits together, at the angle of the figure.
  const PointD path[2] = {p, PointD{p.x + w * std::cos(theta), p.y + w * std::sin(theta)}};
  std::vector<double> scaledWidths, advances;
  for (const double width : widths) {
    scaledWidths.push_back(width * s);
    advances.push_back(width * s);
  }
  const auto colourRef = static_cast<gdi::COLORREF>(rgb.rgb);
  // The style list goes only to the whole digits, so the underline of a negative depth does not
  // run under brackets or tenths.
  PlaceTextAlongLine(dc, &colourRef, digits, scaledWidths.data(), advances.data(), 2, path, face, size, 0, 0, 0, 4, 0,
                     viewRotation, styleList.data(), 0, 0, borders);
}

}  // namespace output
