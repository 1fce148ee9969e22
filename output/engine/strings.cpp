// Text features: strings drawn at a point (horizontal or turned by their
// angle, aligned on the anchor) or along each part of a line, and, in the
// line-label mode of road maps, placed as labels that give way to earlier
// ones; and name texts in the fixed label style.

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/drawing_messages.h"
#include "output/core/feature_attrs.h"
#include "output/core/feature_marks.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "output/engine/shaping.h"
#include "presentation/graphdict/graph_dict.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Places the text of a node or line feature. DrawString settles visibility, font, text and colour,
// packs them into a StringLayout and passes it to placeStringLabels in label mode, or measures the
// characters first and passes it to drawStringText. Both branch on pointAnchor: a geometry that is
// one point gets an artificial two-point path, while other lines are walked by forEachLinePart and
// handled one part at a time. DrawNameText takes the same two routes without attributes or
// measuring. In direct mode coordinates become device coordinates before any offset is added, so
// offsets are multiplied by paperFactor.
constexpr int kShowTexts = 2;
// The artificial path of a point label reaches this far to both sides of the anchor, so the middle
// of the path is the anchor whatever the length of the text.
constexpr double kLabelPathHalfLength = 10000;
constexpr double kNameTextPoints = 8;
constexpr char kNameTextFace[] = "Arial";
constexpr int kMeasureCharSet = 1;

// Style bits of labels.
constexpr std::uint32_t kLabelBold = 0x01, kLabelItalic = 0x02, kLabelStrikeOut = 0x04, kLabelUnderline = 0x08;
constexpr std::uint32_t kLabelHalo = 0x10, kLabelSpare = 0x20;

// Holds the style codes in two forms: weight and italic go into font measuring, bits go to the
// label calls. Strike-out, underline and halo exist only as bits.
struct StringStyle {
  int weight = gdi::FW_NORMAL;
  int italic = 0;
  std::uint32_t bits = 0;
};

// Codes combine and a repeated code changes nothing, because the bits are or-ed. Codes 1, 2 and 4
// give bold weight, italic 1 and bits 0x01 | 0x02 | 0x08 = 0x0B; unlisted codes are skipped.
StringStyle stringStyle(const AttrValue& styles) {
  StringStyle style;
  for (const std::uint8_t code : AttrByteList(styles)) {
    switch (code) {
      case 1: style.weight = gdi::FW_BOLD; style.bits |= kLabelBold; break;
      case 2: style.italic = 1; style.bits |= kLabelItalic; break;
      case 3: style.bits |= kLabelStrikeOut; break;
      case 4: style.bits |= kLabelUnderline; break;
      case 5: style.bits |= kLabelHalo; break;
      case 8: style.bits |= kLabelSpare; break;
      default: break;
    }
  }
  return style;
}

// The label alignment code: horizontal 0 left, 1 right, 2 centre; vertical
// 0 baseline, 4 top, 8 bottom.
int labelAlignment(int alignH, int alignV) {
  // The attribute counts right before centre, the label code the other way round: alignH 3 with
  // alignV 1 gives 2 | 4 = 6. Unlisted values fall back to left and baseline.
  const int horizontal = alignH == 2 ? kLabelRight : alignH == 3 ? kLabelCentre : kLabelLeft;
  const int vertical = alignV == 1 ? kLabelTop : alignV == 3 ? kLabelBottom : kLabelBaseline;
  return horizontal | vertical;
}

// Used for texts along lines only; point texts pass mode 1 and work their alignment into the start
// offset. Codes 2 and 3 change places here, and 4 and 5 share one mode.
int placementMode(int alignH) {
  switch (alignH) {
    case 2: return 3;
    case 3: return 2;
    case 4:
    case 5: return 4;
    default: return 1;
  }
}

// With ascent 8 and descent 2, codes 1, 3 and 4 give 8, -2 and 0, and the rest give 3. Code 4 is
// therefore distinct from the default here, although labelAlignment treats both as baseline.
double verticalShift(int alignV, double ascent, double descent) {
  switch (alignV) {
    case 1: return ascent;
    case 3: return -descent;
    case 4: return 0;
    default: return (ascent - descent) / 2;
  }
}

// The part itself, or its parallel at that distance.
std::vector<PointD> parallelOf(const std::vector<PointD>& part, double distance) {
  if (distance == 0) return part;
  // OffsetPolyline is not told how much room it has, so the buffer must be large enough
  // beforehand: 8 entries for a part of 3 points. The resize below then keeps only the points it
  // reports.
  std::vector<PointD> parallel(part.size() * 2 + 2);
  parallel.resize(static_cast<std::size_t>(
      OffsetPolyline(static_cast<int>(part.size()), part.data(), distance, parallel.data())));
  return parallel;
}

// A point text: a point feature, or a line whose box is a single point.
bool pointAnchor(const _chart_* chart, const ChElementRef& geometry, PointD* anchor) {
  const ChTopology* topology = &chart->topology;
  const std::int32_t index = chRefIndex(geometry);
  // The low four bits of a reference are its kind. Both public callers let only nodes and lines
  // through, so whatever is not a node is handled as a line below.
  if ((geometry & 0xF) == kChKindNode) {
    if (!chart::model::isLiveElement(topology, kChKindNode, index)) return false;
    const _xy_ node = chart::model::Elements(topology).nodes()[index].position();
    *anchor = PointD{double(node.x), double(node.y)};
    return true;
  }
  if (!chart::model::isLiveElement(topology, kChKindLine, index)) return false;
  const ChExtent& box = chart::model::Elements(topology).lines()[index].box();
  // A box such as 100..100 by 50..50 means that all vertices coincide. Such a line has no
  // direction for a text to follow, so its corner serves as the anchor; a box with any extent
  // sends the caller on to the line parts.
  if (box.xmin != box.xmax || box.ymin != box.ymax) return false;
  *anchor = PointD{double(box.xmin), double(box.ymin)};
  return true;
}

}  // namespace

// What the placement of one string needs.
struct StringLayout {
  gdi::HDC dc;
  _chart_* chart;
  // text, face, attrs and styleList point at data held by DrawString, so a layout must not outlive
  // that call.
  const std::u16string* text;
  const char* face;
  double size;
  gdi::COLORREF colour;
  const StringAttrs* attrs;
  std::uint32_t styleBits;
  const std::uint8_t* styleList;
  StringBorders* borders;
  // Filled after measuring, for drawStringText. Label mode leaves them empty, since its placement
  // calls take no widths.
  std::vector<double> widths{}, advances{};
  double ascent = 0, descent = 0;
};

// Collects points until the walker leaves the current edge, then hands the part to drawPart.
// Segments A-B and B-C on one edge followed by D-E on the next give the parts {A, B, C} and {D,
// E}. The vector is reused, so drawPart may change it but must not keep a reference. If the walk
// cannot start, the result is false and drawPart is not called.
template <typename PartDrawer>
bool PCDrawer::forEachLinePart(_chart_* chart, std::int32_t line, PartDrawer&& drawPart) {
  EdgeWalker walker;
  if (!walker.Init(&chart->topology, line, 0) || walker.Start() == kWalkEnd) return false;
  std::vector<PointD> part;
  const auto startPart = [&] {
    part.assign(1, PointD{double(walker.current().x), double(walker.current().y)});
  };
  const auto finishPart = [&] {
    // Converting before drawPart lets the callbacks build their parallels in the same coordinates
    // in which the text is placed.
    if (directMode) {
      for (PointD& p : part) ChartToDevice(p.x, p.y, &p);
    }
    drawPart(part);
  };
  startPart();
  for (;;) {
    part.push_back(PointD{double(walker.next().x), double(walker.next().y)});
    const int step = walker.NextNonEmpty();
    if (step == kWalkEnd) break;
    if (step == kWalkSameEdge) continue;
    finishPart();
    startPart();
  }
  // The loop leaves at the end of the walk before closing the part in hand, so the last part,
  // often the only one, is drawn here.
  finishPart();
  return true;
}

void PCDrawer::DrawString(gdi::HDC dc, _chart_* chart, ChFeature* feature, int colour, StringBorders* borders) {
  // A negative colour means ordinary drawing, which obeys the show mode. A colour of 0 or more is
  // drawn even while texts are switched off.
  if (colour < 0 && !(outputEngine->GetShowMode() & kShowTexts)) return;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !geometry) return;
  const std::uint32_t kind = *geometry & 0xF;
  if (kind != kChKindNode && kind != kChKindLine) return;
  // Lines are tested in both modes, points only in direct mode, and a call that collects borders
  // skips the test.
  if (!borders && (kind == kChKindLine || directMode) && !IsVisible(dc, chart, geometry)) return;
  GraphDict_t* dict = dictionaryOf(chart);
  if (!dict) return;
  auto attrs = std::make_unique<StringAttrs>();
  ReadStringAttrs(feature, attrs.get());
  const int number = ch_FeatureRow(chart->featureTable, feature) + 1;
  double points = attrs->fontHeight;
  // A missing height or face is reported and replaced by a default, so the string still appears.
  if (points == 0) {
    Message(drawingMessageFormat(DrawingMessage::kStringUnknownFontHeight), number);
    points = kDefaultTextHeight;
  }
  const double size = points * unitsPerPoint;
  if (std::fabs(size) * scaleFactor < minSize) return;
  const char* face = attrs->fontName;
  if (!face[0]) {
    Message(drawingMessageFormat(DrawingMessage::kStringUnknownFontName), number);
    face = kDefaultTextFace;
  }
  std::u16string text = AttrWideText(attrs->displayText);
  if (text.empty()) {
    text = AttrWideText(attrs->text);
    // The test is on the attribute, not on its decoded text: a displayText that is present but
    // decodes to nothing falls back to text without being shaped.
    if (!attrs->displayText) ShapeRightToLeft(dc, text, face);
  }
  if (text.empty()) return;
  outlineMode = colour < 0 && IsFeatureHollow(feature) ? 1 : outputEngine->IsDrawOutline();
  char colourName[kAttrTextSize] = "";
  GraphColour record;
  record.name = colourName;
  record.nameSize = sizeof colourName;
  gdi::COLORREF rgb = textColour(colour, attrs->colour, dict, number, DrawingMessage::kStringNoColour,
                                 DrawingMessage::kStringUnknownColour, kDefaultStringColour, &record);
  // The record is announced only if it holds the colour really used, otherwise the scope gets
  // null. It points into colourName, so both are declared before the scope and outlive it.
  const DrawnColourScope drawn(*this, record.rgb >= 0 && record.rgb == static_cast<std::int32_t>(rgb) ? &record
                                                                                                       : nullptr);
  const StringStyle style = stringStyle(attrs->styles);
  // The list starts with its own length: codes 1 and 4 become {2, 1, 4}, and no codes become {0},
  // so there is a first byte to read in either case.
  const std::vector<std::uint8_t> styleList = [&] {
    const auto codes = AttrByteList(attrs->styles);
    std::vector<std::uint8_t> list{static_cast<std::uint8_t>(codes.size())};
    list.insert(list.end(), codes.begin(), codes.end());
    return list;
  }();
  StringLayout layout{dc, chart, &text, face, size, rgb, attrs.get(), style.bits, styleList.data(), borders};
  // Leaves before the font is measured, and collects no borders.
  if (labelMode) {
    layout.borders = nullptr;
    placeStringLabels(layout, *geometry);
    return;
  }
  GraphDictFontRecord measure;
  if (GraphDict_MeasureFont(&measure, GRAPHDICT_POINT_SCALE, face, points, style.weight, style.italic,
                            kMeasureCharSet, text.c_str()) != GRAPHDICT_FONT_OK) {
    Message(drawingMessageFormat(DrawingMessage::kStringCannotCreateFont), number, face);
    return;
  }
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The font may report fewer widths than the text has characters; the remaining ones count as
    // 0.
    const double width = i < static_cast<std::size_t>(measure.widthCount) ? std::fabs(measure.widths[i]) : 0;
    layout.widths.push_back(width);
    // Spacing belongs between characters, so the last advance goes without it. Three widths of 5
    // with spacing 1 give 6, 6 and 5, together 17, the same total that drawStringText computes.
    layout.advances.push_back(i + 1 < n ? width + attrs->spacing : width);
  }
  layout.ascent = measure.ascent;
  layout.descent = measure.descent;
  // Freed only now, after the widths have been copied into the layout.
  GraphDict_FreeFontWidths(&measure);
  drawStringText(layout, *geometry);
}

void PCDrawer::drawStringText(const StringLayout& layout, ChElementRef geometry) {
  const StringAttrs& attrs = *layout.attrs;
  const double shift = verticalShift(attrs.alignV, layout.ascent, layout.descent);
  PointD anchor;
  if (pointAnchor(layout.chart, geometry, &anchor)) {
    if (directMode && !ChartToDevice(anchor.x, anchor.y, &anchor)) return;
    // The offset is added along the axes and is not turned by the text angle.
    const PointD u{anchor.x + attrs.offsetX * paperFactor, anchor.y + attrs.offsetY * paperFactor};
    double total = 0;
    for (const double w : layout.widths) total += w;
    // DrawString drops empty texts, so there is at least one width and the unsigned subtraction
    // cannot wrap.
    total += (layout.widths.size() - 1) * attrs.spacing;
    const double theta = attrs.angle * std::numbers::pi / 180;
    const PointD path[2] = {u, PointD{u.x + total * std::cos(theta), u.y + total * std::sin(theta)}};
    // The path starts at the anchor, so alignment is a shift back along it: a text 40 long starts
    // at -40 for right, -20 for centre and 0 for left.
    const double along = attrs.alignH == 2 ? -total : attrs.alignH == 3 ? -total / 2 : 0;
    PlaceTextAlongLine(layout.dc, &layout.colour, *layout.text, layout.widths.data(), layout.advances.data(), 2,
                       path, layout.face, layout.size, along, along, 0, 1, shift, 0, layout.styleList, attrs.slant,
                       attrs.spacing, layout.borders);
    return;
  }
  // On a line, offsetX moves both limits along the line, while offsetY selects a parallel below.
  const double start = attrs.begOffset + attrs.offsetX;
  const double end = attrs.endOffset + attrs.offsetX;
  const int mode = placementMode(attrs.alignH);
  forEachLinePart(layout.chart, chRefIndex(geometry), [&](std::vector<PointD>& part) {
    const std::vector<PointD> line = parallelOf(part, attrs.offsetY * paperFactor);
    if (line.size() < 2) return;
    const std::vector<double> advances = layout.advances;  // a fresh copy for every part
    PlaceTextAlongLine(layout.dc, &layout.colour, *layout.text, layout.widths.data(), advances.data(),
                       static_cast<int>(line.size()), line.data(), layout.face, layout.size, start, end, 0, mode,
                       shift, 0, layout.styleList, attrs.slant, attrs.spacing, layout.borders);
  });
}

void PCDrawer::placeStringLabels(const StringLayout& layout, ChElementRef geometry) {
  const StringAttrs& attrs = *layout.attrs;
  const int alignment = labelAlignment(attrs.alignH, attrs.alignV);
  PointD anchor;
  if (pointAnchor(layout.chart, geometry, &anchor)) {
    if (directMode && !ChartToDevice(anchor.x, anchor.y, &anchor)) return;
    const PointD u{anchor.x + attrs.offsetX * paperFactor, anchor.y + attrs.offsetY * paperFactor};
    const double theta = attrs.angle * std::numbers::pi / 180;
    const PointD reach{kLabelPathHalfLength * std::cos(theta), kLabelPathHalfLength * std::sin(theta)};
    // At angle 0 the path runs from u.x - 10000 to u.x + 10000, so a centred label sits on the
    // anchor.
    const PointD path[2] = {PointD{u.x - reach.x, u.y - reach.y}, PointD{u.x + reach.x, u.y + reach.y}};
    PlaceLineLabel(layout.dc, *layout.text, 2, path, layout.face, layout.size, alignment, layout.styleBits,
                   layout.colour);
    return;
  }
  forEachLinePart(layout.chart, chRefIndex(geometry), [&](std::vector<PointD>& part) {
    const std::vector<PointD> line = parallelOf(part, attrs.offsetY * paperFactor);
    if (line.size() >= 2)
      LabelClippedLine(layout.dc, *layout.text, static_cast<int>(line.size()), line.data(), layout.face, layout.size,
                       alignment, layout.styleBits, layout.colour);
  });
}

void PCDrawer::DrawNameText(gdi::HDC dc, _chart_* chart, ChFeature* feature, const char* text, int colour) {
  if (colour < 0 && !(outputEngine->GetShowMode() & kShowTexts)) return;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !geometry || !text) return;
  const std::uint32_t kind = *geometry & 0xF;
  if (kind != kChKindNode && kind != kChKindLine) return;
  if ((kind == kChKindLine || directMode) && !IsVisible(dc, chart, geometry)) return;
  // The dictionary itself is not used here; a chart without one simply gets no name texts.
  if (!dictionaryOf(chart)) return;
  const double size = kNameTextPoints * unitsPerPoint;
  if (std::fabs(size) * scaleFactor < minSize) return;
  std::string bytes(text);
  bytes.push_back('\0');
  // The value only points into bytes, so that string must live until the text is decoded. The
  // length counts the added zero: "Ab" is passed as 3 bytes.
  AttrValue value{reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), 8};
  const std::u16string wide = AttrWideText(value);
  if (wide.empty()) return;
  outlineMode = 0;
  // Ordinary drawing uses colour 0, which is black.
  const gdi::COLORREF rgb = colour >= 0 ? static_cast<gdi::COLORREF>(colour) : 0;
  const int alignment = kLabelCentre | kLabelBaseline;
  PointD anchor;
  if (pointAnchor(chart, *geometry, &anchor)) {
    if (!ChartToDevice(anchor.x, anchor.y, &anchor)) return;
    const PointD path[2] = {PointD{anchor.x - kLabelPathHalfLength, anchor.y},
                            PointD{anchor.x + kLabelPathHalfLength, anchor.y}};
    PlaceLineLabel(dc, wide, 2, path, kNameTextFace, size, alignment, kLabelHalo, rgb);
    return;
  }
  forEachLinePart(chart, chRefIndex(*geometry), [&](std::vector<PointD>& part) {
    LabelClippedLine(dc, wide, static_cast<int>(part.size()), part.data(), kNameTextFace, size, alignment,
                     kLabelHalo, rgb);
  });
}

}  // namespace output
