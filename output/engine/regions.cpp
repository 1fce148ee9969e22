// Area features: rings filled in the colour of the feature or of its region
// style, hatches of one repeated character on a grid (optionally rotated)
// clipped to the area, user procedures, and region samples for legends.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "chart/geometry/rings.h"
#include "chart/geometry/edge_crossing.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "output/core/drawing_messages.h"
#include "output/core/feature_attrs.h"
#include "output/core/feature_marks.h"
#include "output/core/inline_description.h"
#include "output/core/style_lookup.h"
#include "output/engine/device_coords.h"
#include "output/engine/hatch_grid.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/win/codepage.h"
#include "presentation/graphdict/graph_dict_access.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// Draws area features and legend samples, either as one plain fill or as the parts of a region
// style, where a part is a fill or a character repeated over a grid. DrawAreaFeature projects and
// clips the rings with BuildAreaRings and hands them to DrawRegion, which picks the style or
// colour; drawStyledRegion then clips to the area and sends its parts to DrawPolyPolygon or
// hatchRegionPart. A negative colour asks for the feature's own colours, while any other value is
// used as given. The members outlineMode and drawnColour carry state between these steps, so their
// order matters. DrawRegionSample takes a separate path that needs no chart.
constexpr int kShowRegions = 8;
// One point in hundredths of a millimetre, 2540 / 72; a 12 point height becomes 423.33.
constexpr double kRegionPointUnits = 35.27777777777778;
// A grid step of at most this share of the character's width or height is replaced by that width
// or height.
constexpr double kMinStepShare = 0.1;
constexpr std::size_t kRegionUserTextSize = 1024;

// Codes above 127 are read as one byte in the font's code page. Without a code page, or when the
// conversion yields nothing, the code itself becomes the character.
char16_t regionCharacter(int code, std::int16_t codePage) {
  if (code > 127 && codePage) {
    const char byte = static_cast<char>(code);
    const std::u16string wide = platform::win::toUtf16(std::string_view(&byte, 1), static_cast<std::uint32_t>(codePage));
    if (!wide.empty()) return wide[0];
  }
  return static_cast<char16_t>(code);
}

}  // namespace

// The rings lie one after another in points, with their lengths in ringSizes. In outline mode they
// are drawn as open polylines, so a ring has to repeat its first point to look closed, and the
// result is that of the last ring.
int PCDrawer::DrawPolyPolygon(gdi::HDC dc, const gdi::COLORREF* colour, const gdi::POINT* points,
                              const std::int32_t* ringSizes, int ringCount) {
  if (!colour || !points || !ringSizes || ringCount <= 0) return 0;
  // The pen has the fill's colour, so the border that PolyPolygon draws merges with the inside.
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, *colour);
  const gdi::HGDIOBJ previousPen = gdi::SelectObject(dc, pen);
  int result = 0;
  if (outlineMode) {
    const gdi::POINT* ring = points;
    for (int i = 0; i < ringCount; ++i) {
      result = gdi::Polyline(dc, ring, ringSizes[i]) ? 1 : 0;
      ring += ringSizes[i];
    }
  } else {
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(*colour);
    const gdi::HGDIOBJ previousBrush = gdi::SelectObject(dc, brush);
    // Alternate filling turns a ring inside another into a hole, whichever way either of them
    // runs.
    const int previousFill = gdi::SetPolyFillMode(dc, gdi::ALTERNATE);
    const int previousMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
    std::vector<int> counts(ringSizes, ringSizes + ringCount);
    result = gdi::PolyPolygon(dc, points, counts.data(), ringCount) ? 1 : 0;
    gdi::SetBkMode(dc, previousMode);
    gdi::SetPolyFillMode(dc, previousFill);
    // Brush and pen have to be out of the context before they can be deleted.
    gdi::SelectObject(dc, previousBrush);
    gdi::DeleteObject(brush);
  }
  gdi::SelectObject(dc, previousPen);
  gdi::DeleteObject(pen);
  return result;
}

// Repeats the part's character over a grid that covers the feature's extent. Trimming to the
// area's shape is left to the clip region the caller has already selected, so characters may start
// outside the area.
void PCDrawer::hatchRegionPart(gdi::HDC dc, _chart_* chart, ChFeature* feature, const DictNode* part,
                               const RegionAttrs& attrs, gdi::COLORREF colour, gdi::HRGN clip, int number) {
  GraphDict_t* dict = dictionaryOf(chart);
  char face[64] = "";
  double fontHeight = 0;
  std::int16_t codePage = 0;
  if (!GraphDict_GetFont(part, dict, face, sizeof face, &fontHeight, &codePage)) {
    Message(drawingMessageFormat(DrawingMessage::kRegionUnknownFont), number, attrs.name);
    return;
  }
  const double k = GraphDict_GetSize(part, dict) * attrs.size;
  const double m = k * kRegionPointUnits * fontHeight;
  // The character height in device units. At a scaleFactor of 1 and 600 dots per inch, 423.33
  // hundredths of a millimetre times 600 / 2540 come to 100.
  const double size = m * scaleFactor * unitsPer001mm;
  // A character too small to show is left out without a message.
  if (size < minSize) return;
  // Tenths of a degree, turning against the style's angle: 30 degrees give 7200 - 300 = 6900, and
  // modulo 3600 that is 3300. Starting from 7200 keeps the result from going negative for angle
  // sums up to 720.
  const int escapement = static_cast<int>(std::fmod(7200 - 10 * (GraphDict_GetAngle(part, dict) + attrs.angle), 3600.0));
  const int code = GraphDict_GetChar(part, dict, 0);
  // The feature's spacing and offsets are added to those of the style. The grid turns by the
  // feature's angle alone, whereas the character turns by the sum of both angles.
  HatchGrid grid{GraphDict_GetDx(part, dict, 0) + attrs.spacingX, GraphDict_GetDy(part, dict) + attrs.spacingY,
                 GraphDict_GetOffsetX(part, dict) + attrs.offsetX, GraphDict_GetOffsetY(part, dict) + attrs.offsetY,
                 0, 0, 0, 0, attrs.angle};
  // Adding 0.5 before truncating rounds the height to the nearest unit. Escapement and orientation
  // are equal, so the character turns together with its baseline.
  const gdi::HFONT font = gdi::CreateFontA(-TruncatedDevice(size + 0.5), 0, escapement, escapement, 0, 0, 0, 0,
                                           gdi::DEFAULT_CHARSET, 0, 0, 0, 0, face);
  // From here on the function has no early return, so the font is deleted at the end; a new exit
  // would have to delete it too.
  if (!font) {
    Message(drawingMessageFormat(DrawingMessage::kRegionCannotCreateFont), number, attrs.name, face);
    return;
  }
  const double width = GraphDict_GetCharWidth(part, dict, code) * k;
  // Keeps a missing, negative or tiny step from packing the grid: with a width of 200, a step of
  // 15 becomes 200 while 25 stays.
  if (grid.dx <= kMinStepShare * width) grid.dx = width;
  if (grid.dy <= kMinStepShare * m) grid.dy = m;
  const char16_t character = regionCharacter(code, codePage);
  const ChElementRef* geometry = ch_GetFeatureGeomRef(feature);
  const ChExtent* box = geometry ? GetFeatureGeomRecord(chRefIndex(*geometry), chart) : nullptr;
  // Steps and offsets carry over and the feature's extent takes the place of the zeros. Without a
  // geometry record the extent stays empty.
  if (box) grid = HatchGrid{grid.dx, grid.dy, grid.ox, grid.oy, double(box->xmin), double(box->ymin),
                            double(box->xmax), double(box->ymax), grid.angle};
  // In this mode the extent comes from the clip region's box, mapped back from the device, instead
  // of the feature's record, and steps and offsets are multiplied by paperFactor.
  if (directMode) {
    gdi::RECT clipBox{};
    if (clip) gdi::GetRgnBox(clip, &clipBox);
    PointD a, b;
    // The 100 unit border takes in characters whose origin lies outside the box but which reach
    // into it.
    UnmapPoint(PointD{clipBox.left - 100.0, clipBox.top - 100.0}, &a);
    UnmapPoint(PointD{clipBox.right + 100.0, clipBox.bottom + 100.0}, &b);
    // Mapping back may swap the order of the corners, so minimum and maximum are taken again; the
    // half unit before truncating works outwards.
    grid.x1 = std::trunc(std::min(a.x, b.x) - 0.5);
    grid.y1 = std::trunc(std::min(a.y, b.y) - 0.5);
    grid.x2 = std::trunc(std::max(a.x, b.x) + 0.5);
    grid.y2 = std::trunc(std::max(a.y, b.y) + 0.5);
    grid.dx *= paperFactor;
    grid.dy *= paperFactor;
    grid.ox *= paperFactor;
    grid.oy *= paperFactor;
  }
  const gdi::HGDIOBJ previousFont = gdi::SelectObject(dc, font);
  const gdi::UINT previousAlign = gdi::SetTextAlign(dc, gdi::TA_BASELINE);
  const gdi::COLORREF previousColour = gdi::SetTextColor(dc, colour);
  ForEachGridPoint(grid, [&](double x, double y) {
    PointD device;
    // A grid point that cannot be mapped is skipped and the rest of the grid goes on.
    if (!MapPoint(PointD{x, y}, &device)) return;
    DrawGlyphs(dc, RoundedDevice(device.x), RoundedDevice(device.y), &character, 1, &colour,
               escapement / 10.0, 0, 0);
  });
  gdi::SetTextColor(dc, previousColour);
  gdi::SetTextAlign(dc, previousAlign);
  gdi::SelectObject(dc, previousFont);
  gdi::DeleteObject(font);
}

// Chooses between a plain fill and a style. A style named by the feature comes first; without a
// name, the default style for its kind applies if the feature has no colour of its own; what
// remains is filled plainly.
void PCDrawer::DrawRegion(gdi::HDC dc, _chart_* chart, ChFeature* feature, gdi::HRGN clip, const gdi::POINT* points,
                          const std::int32_t* ringSizes, int ringCount, int colour, int checkVisibility) {
  // The show mode can switch regions off just for drawing in their own colours; a given colour is
  // drawn regardless.
  if (colour < 0 && !(outputEngine->GetShowMode() & kShowRegions)) return;
  GraphDict_t* dict = chart ? dictionaryOf(chart) : nullptr;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  // The low four bits of a reference hold the element kind, and anything but an area is ignored.
  if (!dict || !geometry || (*geometry & 0xF) != kChKindArea || !points || ringCount <= 0) return;
  if (checkVisibility && !IsVisible(dc, chart, geometry)) return;
  // A hollow feature is outlined when drawn in its own colours; in other cases the engine's
  // setting decides. This is set anew for each region because later steps may switch it to 1.
  outlineMode = colour < 0 && IsFeatureHollow(feature) ? 1 : outputEngine->IsDrawOutline();
  auto attrs = std::make_unique<RegionAttrs>();
  ReadRegionAttrs(feature, attrs.get());
  // Messages count features from 1; user procedures receive number - 1, the table row.
  const int number = ch_FeatureRow(chart->featureTable, feature) + 1;
  InlineDescription description;
  const DictNode* style = nullptr;
  const DictNode* classStyle = nullptr;
  if (attrs->name[0]) {
    // A leading '#' marks a style written out in the attribute itself, which the description
    // object parses. That object stays in scope until the drawing is done.
    style = attrs->name[0] == '#' ? description.Parse(attrs->name + 1)
                                  : GraphDict_GetRegion(Dict_NameKey(attrs->name), dict);
    if (!style) {
      Message(drawingMessageFormat(DrawingMessage::kRegionUnknownName), number, attrs->name);
      return;
    }
  } else if (colour < 0) {
    // The default style is remembered even when the feature's own colour overrides its look,
    // because its hook is still called after the plain fill.
    classStyle = FindDefaultStyle(chart->featureTable, feature, StyleSection::kRegions, dict);
    if (classStyle && !attrs->colour[0]) style = classStyle;
  }
  if (!style) {
    // A plain fill in the given colour or the feature's own.
    gdi::COLORREF fill = static_cast<gdi::COLORREF>(colour);
    if (colour < 0) {
      const char* text = attrs->colour;
      if (!text[0]) {
        Message(drawingMessageFormat(DrawingMessage::kRegionNoNameNoColour), number);
        // A feature with neither name nor colour is reported but still drawn, in the default
        // colour; an unknown colour further down is reported and not drawn.
        text = kDefaultRegionColour;
      }
      GraphColour parsed;
      // A colour consisting of a single line break selects the edit colour and forces an outline.
      if (std::strcmp(text, "\n") == 0) {
        fill = outputEngine->GetEditColor();
        outlineMode = 1;
      } else if (ParseColour(text, dict, &parsed)) {
        fill = static_cast<gdi::COLORREF>(parsed.rgb);
      } else {
        Message(drawingMessageFormat(DrawingMessage::kRegionUnknownColour), number, text);
        return;
      }
    }
    DrawPolyPolygon(dc, &fill, points, ringSizes, ringCount);
    if (const char* after = classStyle ? GraphDict_GetHookName(classStyle, dict) : nullptr)
      outputEngine->CallUserDraw(dc, chart, number - 1, colour, this, after, nullptr);
    return;
  }
  drawStyledRegion(dc, chart, feature, clip, points, ringSizes, ringCount, colour, style, *attrs, description);
}

// Narrows the context's clip to the area. On true the caller owns the region in *area and has to
// put the old clip back; on false both have been dealt with here and *area is null.
bool PCDrawer::ClipToRegionArea(gdi::HDC dc, gdi::HRGN clip, const gdi::POINT* points, const std::int32_t* ringSizes,
                                int ringCount, gdi::HRGN* area) {
  std::size_t total = 0;
  for (int i = 0; i < ringCount; ++i) total += static_cast<std::size_t>(std::max(0, ringSizes[i]));
  std::vector<gdi::POINT> device(points, points + total);
  // Clip regions are measured in device units, so the points are converted, in a copy that leaves
  // the caller's logical points as they are.
  gdi::LPtoDP(dc, device.data(), static_cast<int>(device.size()));
  std::vector<int> counts(ringSizes, ringSizes + ringCount);
  *area = gdi::CreatePolyPolygonRgn(device.data(), counts.data(), ringCount, gdi::ALTERNATE);
  // An empty intersection means that nothing of the area can show, which lets the caller skip the
  // style altogether.
  if (*area && gdi::ExtSelectClipRgn(dc, *area, gdi::RGN_AND) != gdi::NULLREGION) return true;
  // A null clip removes clipping altogether, which matches a context that had none before.
  gdi::SelectClipRgn(dc, clip);
  if (*area) gdi::DeleteObject(*area);
  *area = nullptr;
  return false;
}

// Runs the style's first procedure, draws the parts inside the area's clip, restores the context
// and finally calls the style's hook.
void PCDrawer::drawStyledRegion(gdi::HDC dc, _chart_* chart, ChFeature* feature, gdi::HRGN clip,
                                const gdi::POINT* points, const std::int32_t* ringSizes, int ringCount, int colour,
                                const DictNode* style, const RegionAttrs& attrs, InlineDescription& description) {
  GraphDict_t* dict = dictionaryOf(chart);
  const int number = ch_FeatureRow(chart->featureTable, feature) + 1;
  gdi::HRGN area = nullptr;
  if (!ClipToRegionArea(dc, clip, points, ringSizes, ringCount, &area)) return;
  const auto restore = [&] {
    if (!area) return;
    gdi::SelectClipRgn(dc, clip);
    gdi::DeleteObject(area);
  };
  const int previousMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  bool suppressed = false;
  // The procedure can call off the drawing by returning 0, or answer with a text beginning with
  // '#' that replaces the style. If that text cannot be parsed, nothing is drawn.
  if (const char* before = GraphDict_GetRefName(style, dict)) {
    char text[kRegionUserTextSize] = "";
    if (!outputEngine->CallUserDraw(dc, chart, number - 1, colour, this, before, text)) {
      suppressed = true;
    } else if (text[0] == '#') {
      style = description.Parse(text + 1);
      suppressed = style == nullptr;
    }
  }
  // A suppressed region runs the loop zero times rather than returning, so background mode and
  // clip are still restored below. It also keeps a null style from being used.
  const int parts = suppressed ? 0 : GraphDict_GetPartCount(style, dict);
  const std::uint32_t identity = style ? GraphDict_GetIdent(style, dict) : 0;
  for (int index = 0; index < parts; ++index) {
    const DictNode* part = GraphDict_GetPart(index, style, dict);
    if (!part) {
      Message(drawingMessageFormat(DrawingMessage::kRegionIncomplete), number, attrs.name);
      continue;
    }
    if (part->count == 0) continue;
    gdi::COLORREF partColour = static_cast<gdi::COLORREF>(colour);
    char name[kAttrTextSize] = "";
    GraphColour resolved;
    if (colour < 0) {
      GetPartColour(part, dict, &resolved, name, sizeof name);
      partColour = static_cast<gdi::COLORREF>(resolved.rgb);
      // The feature's own colour replaces a part's colour when the style's identity is the key of
      // that part; if it is the key of the style itself, every part takes the new colour.
      const bool main = identity == style->key || identity == part->key;
      if (main && attrs.colour[0]) {
        if (std::strcmp(attrs.colour, "\n") == 0) {
          partColour = outputEngine->GetEditColor();
          outlineMode = 1;
        } else if (ParseColour(attrs.colour, dict, &resolved)) {
          partColour = static_cast<gdi::COLORREF>(resolved.rgb);
          // The name is updated with the colour, so that drawnColour describes what is really
          // drawn.
          std::snprintf(name, sizeof name, "%s", attrs.colour);
        } else {
          Message(drawingMessageFormat(DrawingMessage::kRegionStyleUnknownColour), number, attrs.name, attrs.colour);
          // Skips this part alone, before drawnColour has been set.
          continue;
        }
      }
      resolved.name = name;
      resolved.nameSize = sizeof name;
      // Points at a variable of this loop pass, so it has to be cleared before the pass ends. An
      // exit added between here and the reset would leave it dangling.
      drawnColour = &resolved;
    }
    // A part without a character is a plain fill of the rings.
    if (GraphDict_GetChar(part, dict, -1) < 1) {
      DrawPolyPolygon(dc, &partColour, points, ringSizes, ringCount);
    } else {
      // The area's region goes in as the clip, so that in direct mode the grid covers the area's
      // box rather than the whole page.
      hatchRegionPart(dc, chart, feature, part, attrs, partColour, area, number);
    }
    drawnColour = nullptr;
  }
  gdi::SetBkMode(dc, previousMode);
  restore();
  // The style may be null here, and a region that was called off gets no closing hook.
  if (suppressed) return;
  // Called after the clip has been restored, so the procedure can draw beyond the area's edge.
  if (const char* after = GraphDict_GetHookName(style, dict))
    outputEngine->CallUserDraw(dc, chart, number - 1, colour, this, after, nullptr);
}

// Appends the area's rings, in device units and clipped to page (left, top, right, bottom), and
// returns how many there are. It does not empty the vectors at the start, so they should come in
// empty.
int PCDrawer::BuildAreaRings(_chart_* chart, std::int32_t area, const double* page, std::vector<gdi::POINT>* points,
                             std::vector<std::int32_t>* ringSizes) {
  const ChTopology* topology = &chart->topology;
  if (!chart::model::isLiveElement(topology, kChKindArea, area)) return 0;
  const chart::model::AreaRow record = chart::model::Elements(topology).areas()[area];
  for (std::int32_t r = 0; r < record.refCount(); ++r) {
    const ChElementRef ref = record.refs()[r];
    const bool edge = (ref & kChKindEdge) != 0;
    const std::int32_t index = chRefIndex(ref);
    // An upper bound on the ring's points, used to size the buffer. An edge that is no longer live
    // gives 0, and its ring is skipped.
    const std::int32_t room = edge ? (chart::model::isLiveElement(topology, kChKindEdge, index)
                                          ? chart::model::Elements(topology).edges()[index].vertexCount()
                                          : 0)
                                   : ch_LinePointCount(topology, index);
    std::vector<_xy_> outline(static_cast<std::size_t>(std::max(room, 0)) + 2);
    const std::int32_t count = room > 0 ? ch_GetRingOutline(outline.data(), topology, index, edge ? kChKindEdge : 0) : 0;
    std::vector<PointD> kept;
    // A closed ring needs at least four points, a triangle with its first point repeated. The same
    // limit is checked again after thinning and after clipping.
    if (count > 3) {
      for (std::int32_t i = 0; i < count; ++i) {
        PointD p;
        if (!ChartToDevice(outline[static_cast<std::size_t>(i)].x, outline[static_cast<std::size_t>(i)].y, &p)) continue;
        // Drops points less than one device unit away in both directions from the last one kept.
        // After (10, 10), the point (10.6, 10.9) goes and (11, 10.2) stays. Measuring from the
        // last kept point lets small steps add up until one counts.
        if (kept.empty() || std::fabs(p.x - kept.back().x) >= 1 || std::fabs(p.y - kept.back().y) >= 1) kept.push_back(p);
      }
    }
    std::vector<PointD> clipped;
    if (kept.size() >= 4) {
      // Clipping can add points along the page's border, so the buffer is made larger first and
      // then cut to the count returned.
      clipped.resize(kept.size() * 3 + 3);
      clipped.resize(static_cast<std::size_t>(ClipPolylineToRect(page, static_cast<int>(kept.size()), kept.data(), clipped.data())));
    }
    if (clipped.size() < 4) {
      // Without its first ring the area is given up as a whole, because the remaining rings would
      // be filled on their own instead of cutting holes. A later ring that is lost is merely left
      // out.
      if (r == 0) {
        points->clear();
        ringSizes->clear();
        return 0;
      }
      continue;
    }
    for (const PointD& p : clipped) points->push_back(gdi::POINT{RoundedDevice(p.x), RoundedDevice(p.y)});
    ringSizes->push_back(static_cast<std::int32_t>(clipped.size()));
  }
  return static_cast<int>(ringSizes->size());
}

// Draws one area feature from the chart, clipped to the device's box, and returns quietly if it is
// not an area, not visible or off the page.
void PCDrawer::DrawAreaFeature(DrawContext* context, _chart_* chart, ChFeature* feature, int colour) {
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!context || !context->device || !chart || !geometry || (*geometry & 0xF) != kChKindArea) return;
  const gdi::HDC dc = context->device->dc;
  if (!IsVisible(dc, chart, geometry)) return;
  const DrawClipBox& box = context->device->clipBox;
  // The box may be stored with its sides in either order, while clipping expects the smaller
  // values first.
  const double page[4] = {std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
                          std::max(box.top, box.bottom)};
  std::vector<gdi::POINT> points;
  std::vector<std::int32_t> sizes;
  if (BuildAreaRings(chart, chRefIndex(*geometry), page, &points, &sizes) == 0) return;
  // GetClipRgn copies into a region that already exists, hence the empty one made first. It
  // returns 1 when the context has a clip; otherwise null is passed on, so that restoring removes
  // clipping again.
  gdi::HRGN saved = gdi::CreateRectRgn(0, 0, 0, 0);
  const bool hadClip = saved && gdi::GetClipRgn(dc, saved) == 1;
  // Visibility was tested above, so the last argument turns the second test off.
  DrawRegion(dc, chart, feature, hadClip ? saved : nullptr, points.data(), sizes.data(), static_cast<int>(sizes.size()),
             colour, 0);
  // Selecting a clip region copies it, so this one can be deleted even if it was just put back.
  if (saved) gdi::DeleteObject(saved);
}

// Draws a style into a rectangle at the origin for a legend. There are no feature attributes,
// procedures or messages here, and a part that cannot be drawn is passed over.
int PCDrawer::DrawRegionSample(gdi::HDC dc, GraphDict_t* dict, const char* styleName, int width, int height) {
  if (!dict || !styleName) return 0;
  InlineDescription description;
  const DictNode* style = styleName[0] == '#' ? description.Parse(styleName + 1)
                                              : GraphDict_GetRegion(Dict_NameKey(styleName), dict);
  if (!style) return 0;
  const double dpi = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
  // These members are set from the context's resolution and keep these values after the call;
  // hatchRegionPart reads unitsPer001mm as well.
  unitsPer001mm = dpi / 2540;
  unitsPerPoint = dpi / 72;
  // The grid runs in hundredths of a millimetre, so the sample's size is converted from device
  // units: 254 units at 254 dots per inch are about 2540.
  const double sampleWidth = std::trunc(width / unitsPer001mm), sampleHeight = std::trunc(height / unitsPer001mm);
  const int previousMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  for (int index = 0; index < GraphDict_GetPartCount(style, dict); ++index) {
    const DictNode* part = GraphDict_GetPart(index, style, dict);
    if (!part || part->count == 0) continue;
    GraphColour colour;
    GraphDict_GetElemColor(part, dict, &colour);
    // A negative colour value becomes 0, which is black.
    const auto rgb = static_cast<gdi::COLORREF>(colour.rgb < 0 ? 0 : colour.rgb);
    if (GraphDict_GetChar(part, dict, -1) < 1) {
      // The first corner is repeated so that the rectangle also closes when drawn as an outline.
      const gdi::POINT rect[5] = {{0, 0}, {width, 0}, {width, height}, {0, height}, {0, 0}};
      const std::int32_t five = 5;
      DrawPolyPolygon(dc, &rgb, rect, &five, 1);
      continue;
    }
    char face[64] = "";
    double fontHeight = 0;
    std::int16_t codePage = 0;
    if (!GraphDict_GetFont(part, dict, face, sizeof face, &fontHeight, &codePage)) continue;
    const double z = GraphDict_GetSize(part, dict);
    const double m = z * kRegionPointUnits * fontHeight;
    const double size = m * unitsPer001mm;
    // A fixed limit of four device units applies here, whereas hatchRegionPart compares with
    // minSize.
    if (size < 4) continue;
    const int escapement = static_cast<int>(std::fmod(3600 - 10 * GraphDict_GetAngle(part, dict), 3600.0));
    const int code = GraphDict_GetChar(part, dict, 0);
    double dx = GraphDict_GetDx(part, dict, 0), dy = GraphDict_GetDy(part, dict);
    const double charWidth = GraphDict_GetCharWidth(part, dict, code) * z;
    // Uses the same lower limit for the steps as hatchRegionPart, so that a sample resembles the
    // hatch in the chart.
    if (dx <= kMinStepShare * charWidth) dx = charWidth;
    if (dy <= kMinStepShare * m) dy = m;
    const double ox = GraphDict_GetOffsetX(part, dict), oy = GraphDict_GetOffsetY(part, dict);
    const gdi::HFONT font = gdi::CreateFontA(-TruncatedDevice(size + 0.5), 0, escapement, escapement, 0, 0, 0, 0,
                                             gdi::DEFAULT_CHARSET, 0, 0, 0, 0, face);
    if (!font) continue;
    // The defaults 1 and 8 fall through to left and baseline alignment.
    const int alignX = GraphDict_GetAlignX(part, dict, 1), alignY = GraphDict_GetAlignY(part, dict, 8);
    const gdi::UINT align = (alignX == 2 ? gdi::TA_CENTER : alignX == 3 ? gdi::TA_RIGHT : gdi::TA_LEFT) |
                            (alignY == 6 ? gdi::TA_TOP : alignY == 7 ? gdi::TA_BOTTOM : gdi::TA_BASELINE);
    const gdi::HGDIOBJ previousFont = gdi::SelectObject(dc, font);
    const gdi::UINT previousAlign = gdi::SetTextAlign(dc, align);
    const gdi::COLORREF previousColour = gdi::SetTextColor(dc, rgb);
    const char16_t character = regionCharacter(code, codePage);
    // Steps that are not positive would keep the loops from ending, and too many columns would
    // make them very long. A width of 2540 with a step of 254 and no offset gives (2540 + 254 +
    // 254) / 254 = 12, the number of columns drawn.
    if (dx > 0 && dy > 0 && (sampleWidth + dx - (ox - dx)) / dx < kMaxGridSteps) {
      // Starts one step before the offset and runs up to one step past the sample, so that
      // characters cut by its edges appear as well.
      for (double y = oy - dy; y < sampleHeight + dy; y += dy) {
        for (double x = ox - dx; x < sampleWidth + dx; x += dx)
          DrawGlyphsAligned(dc, RoundedDevice(x * unitsPer001mm), RoundedDevice(y * unitsPer001mm), &character, 1, &rgb,
                            escapement / 10.0, 0, 0);
      }
    }
    gdi::SetTextColor(dc, previousColour);
    gdi::SetTextAlign(dc, previousAlign);
    gdi::SelectObject(dc, previousFont);
    gdi::DeleteObject(font);
  }
  // SetBkMode returns the mode it replaces, here the transparent one set above, so a drawn sample
  // gives a non-zero result and the early returns give 0.
  return gdi::SetBkMode(dc, previousMode);
}

}  // namespace output
