// Point symbols, lines from points and arcs around them, and the helpers
// the word drawing shares.

#include "presentation/draw/draw_words.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/text.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_texts.h"
#include "presentation/draw/line_geometry.h"
#include "presentation/draw/piece_runs.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/text_primitives.h"
#include "presentation/draw/views.h"
#include "presentation/draw/word_support.h"

namespace gdi = platform::gdi;

namespace {

constexpr int kDeclutterThreshold = 10;
constexpr int kGlyphLinePointsWithoutChart = 12;

double viewRotation(const DrawContext& context) {
  return context.viewProjection ? context.viewProjection->rotation
         : context.view         ? context.view->projection.rotation
                                : 0.0;
}

// Display units (map millimetres) to device units: the view projection's
// plane units per millimetre.
double displayFactor(const DrawContext& context) {
  const GeodProjection* projection = context.viewProjection ? context.viewProjection
                                     : context.view         ? &context.view->projection
                                                            : nullptr;
  return projection && projection->unitsPerMm > 0 ? projection->unitsPerMm : 1.0;
}

}  // namespace

namespace draw::detail {

int checkWordContext(const DrawContext* context) {
  if (!context || !context->state || !context->device || !context->chart) return DRAW_ERR_NULL;
  return DRAW_OK;
}

std::uint32_t viewFlags(const DrawContext& context) { return context.view ? context.view->drawSettings.flags : 0; }

const DrawLineStyle* lineStyleOf(const DrawContext& context, PresWord word) {
  PresentationLibrary* library = context.device ? context.device->library : nullptr;
  if (!library || Pres_WordKind(word) != PRES_KIND_LINE) return nullptr;
  return static_cast<const DrawLineStyle*>(Draw_GetRecord(&library->tables, word));
}

std::vector<gdi::POINT> devicePoints(const DrawPoint* points, std::int32_t count) {
  std::vector<gdi::POINT> out;
  out.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (std::int32_t i = 0; i < count; ++i) out.push_back({points[i].x, points[i].y});
  return out;
}

}  // namespace draw::detail

using namespace draw::detail;

bool Draw_PassesDeclutter(const DrawContext* context, int limitIndex) {
  if (!context || !context->view || limitIndex < 0 || limitIndex > 3) return true;
  const int limit = context->view->drawSettings.declutterLimits[static_cast<std::size_t>(limitIndex)];
  if (limit == 0) return true;
  const double ratio = context->chart ? context->chart->scaleRatio : 1.0;
  return static_cast<int>(limit / ratio) >= kDeclutterThreshold;
}

int Draw_ScaleWithChart(double value, const DrawContext* context) {
  const double ratio = context && context->chart ? context->chart->scaleRatio : 1.0;
  return Draw_Round(value / std::max(ratio, DRAW_SMALLEST_SCALE_RATIO));
}

gdi::LOGFONTA Draw_GlyphLineFont(const DrawContext* context) {
  int points = kGlyphLinePointsWithoutChart;
  if (context && context->chart && context->view) {
    points = context->view->drawSettings.symbolSize;
    if (context->view->drawSettings.flags & DRAW_VIEW_SCALE_SYMBOL_FONTS) points = Draw_ScaleWithChart(points, context);
  }
  const gdi::HDC dc = context && context->device ? context->device->dc : nullptr;
  const int dpi = dc ? gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY) : 96;
  gdi::LOGFONTA font;
  font.lfHeight = -gdi::MulDiv(points, dpi, 72);
  if (font.lfHeight == 0) font.lfHeight = -1;
  font.lfWeight = 400;
  font.lfCharSet = 0;
  font.lfOutPrecision = 5;
  font.lfClipPrecision = 0;
  font.lfQuality = 2;
  font.lfPitchAndFamily = 1;
  gdi::setFaceName(font, "DX90-1");
  return font;
}

int Draw_RunMiddlePoints(std::vector<DrawPoint>* anchors, const ClipPiece* pieces, int limit) {
  if (!anchors) return 0;
  std::vector<DrawPoint> run;
  const ClipPiece* rest = pieces;
  while (rest && static_cast<int>(anchors->size()) < limit) {
    const ClipPiece* next = Draw_NextRun(rest, &run);
    if (next == rest) break;  // a piece without points
    rest = next;
    DrawPoint middle;
    if (Draw_LineMiddlePoint(run.data(), static_cast<std::int32_t>(run.size()), &middle) == DRAW_OK)
      anchors->push_back(middle);
  }
  return static_cast<int>(anchors->size());
}

int Draw_Symbol(DrawContext* context, const DrawSymbolStyle* symbol, const std::uint8_t* tag, std::int32_t count,
                const PresItem* item) {
  if (const int status = checkWordContext(context)) return status;
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_SYMBOLS)) return DRAW_OK;
  if (!tag || count <= 0 || !symbol) return Draw_SetError(DRAW_ERR_BAD_ARGUMENT, context);
  const gdi::HDC dc = context->device->dc;
  ChartDrawRecord& record = *context->chart;
  int character = 0;
  if (*tag == DRAW_GEOMETRY_SOUNDINGS) {
    if (Draw_ApplySymbolStyle(symbol, context, &character) != DRAW_OK) return Draw_SetError(DRAW_ERR_UNDEFINED_STYLE, context);
    if (symbol->symbol & DRAW_SYMBOL_NOT_DRAWN) return Draw_GetError(context);
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextAlign(dc, gdi::TA_BASELINE);
    const char glyph = static_cast<char>(character);
    for (std::size_t i = 0; i < record.geometry.points.size(); ++i) {
      Draw_SoundingColour(context, record.geometry.depths[i]);
      gdi::TextOutA(dc, record.geometry.points[i].x, record.geometry.points[i].y, &glyph, 1);
    }
    return Draw_GetError(context);
  }
  std::vector<DrawPoint> anchors;
  if (*tag == DRAW_GEOMETRY_POINTS) {
    anchors = record.geometry.points;
  } else {
    if (!item) return Draw_SetError(DRAW_ERR_NOT_FOUND, context);
    const std::uint32_t kind = (item->flags & PRES_ITEM_GEOMETRY_KIND_MASK) >> PRES_ITEM_GEOMETRY_KIND_SHIFT;
    if (kind == kChGeomArea) {
      if (Draw_AreaLabelPoints(&anchors, record.geometry.head, context, DRAW_SYMBOL_ANCHOR_SIZE) == 0)
        return Draw_SetError(DRAW_ERR_NOT_FOUND, context);
    } else if (kind == kChGeomLine) {
      Draw_RunMiddlePoints(&anchors, record.geometry.head, DRAW_MAX_ANCHORS);
    } else {
      return Draw_SetError(DRAW_ERR_UNDEFINED_STYLE, context);
    }
  }
  int angle = static_cast<int>((symbol->symbol >> DRAW_SYMBOL_ROTATION_SHIFT) & DRAW_SYMBOL_ROTATION_MASK);
  if (symbol->symbol & DRAW_SYMBOL_TURNS_WITH_VIEW) angle -= Draw_Round(viewRotation(*context) * 180 / std::numbers::pi);
  if (Draw_ApplySymbolStyle(symbol, context, &character) != DRAW_OK) return Draw_SetError(DRAW_ERR_UNDEFINED_STYLE, context);
  if (symbol->symbol & DRAW_SYMBOL_NOT_DRAWN) return Draw_GetError(context);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::SetTextAlign(dc, gdi::TA_BASELINE);
  const char glyph = static_cast<char>(character);
  const gdi::COLORREF turnedColour = 0x1000000u | (symbol->colour & 0xFFFF);
  for (const DrawPoint& anchor : anchors) {
    if (angle != 0)
      Draw_RotatedGlyph(dc, static_cast<char16_t>(static_cast<unsigned char>(glyph)), anchor.x, anchor.y, angle,
                        turnedColour);
    else
      gdi::TextOutA(dc, anchor.x, anchor.y, &glyph, 1);
  }
  return Draw_GetError(context);
}

int Draw_PointLine(DrawContext* context, const DrawVectorItem* vector, const std::uint8_t* tag, std::int32_t count,
                   const PresItem*) {
  if (const int status = checkWordContext(context)) return status;
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_SYMBOLS)) return DRAW_OK;
  if (!tag || count <= 0 || *tag != DRAW_GEOMETRY_POINTS || !vector) return Draw_SetError(DRAW_ERR_BAD_ARGUMENT, context);
  const DrawLineStyle* found = lineStyleOf(*context, vector->lineStyle);
  if (!found) return Draw_SetError(DRAW_ERR_UNDEFINED_STYLE, context);
  DrawLineStyle style = *found;
  double dx = vector->dx;
  double dy = vector->dy;
  const double rotation = viewRotation(*context);
  if (rotation != 0) {
    const double angle = std::atan2(dy, dx);
    const double length = std::hypot(dx, dy);
    dx = Draw_Round(std::cos(angle - rotation) * length);
    dy = Draw_Round(std::sin(angle - rotation) * length);
  }
  const bool scaled = (viewFlags(*context) & DRAW_VIEW_SCALE_SYMBOL_FONTS) != 0;
  if (scaled) {
    const double divisor = std::max(context->chart->scaleRatio, DRAW_SMALLEST_SCALE_RATIO);
    dx /= divisor;
    dy /= divisor;
  }
  const double factor = displayFactor(*context);
  const int offsetX = Draw_Round(dx * factor);
  const int offsetY = Draw_Round(dy * factor);
  if (style.style == 0 && scaled)
    style.width = static_cast<std::int16_t>(std::max(1, Draw_ScaleWithChart(style.width, context)));
  Draw_ApplyLineStyle(&style, context);
  for (const DrawPoint& p : context->chart->geometry.points) {
    const DrawPoint line[] = {p, {p.x + offsetX, p.y + offsetY}};
    Draw_Polyline(&style, line, 2, context);
  }
  return Draw_GetError(context);
}

int Draw_ArcAround(const DrawLineStyle* style, const DrawPoint& centre, int radius, double startAngle,
                   double endAngle, DrawContext* context) {
  if (!context || !context->device || !context->device->dc) return 1;
  const gdi::HDC dc = context->device->dc;
  const DrawPoint start{Draw_Round(centre.x + radius * std::cos(startAngle)),
                        Draw_Round(centre.y + radius * std::sin(startAngle))};
  const DrawPoint end{Draw_Round(centre.x + radius * std::cos(endAngle)),
                      Draw_Round(centre.y + radius * std::sin(endAngle))};
  if (start == end) {
    double sweep = std::remainder(endAngle - startAngle, 2 * std::numbers::pi);
    if (sweep <= -std::numbers::pi) sweep += 2 * std::numbers::pi;
    if (sweep < 0) {
      const int width = style ? style->width : 1;
      if (width > 1) {
        const double inner = radius - width / 2;
        const double outer = radius + (width + 1) / 2;
        const bool moved = gdi::MoveToEx(dc, Draw_Round(centre.x + inner * std::cos(startAngle)),
                                         Draw_Round(centre.y + inner * std::sin(startAngle)), nullptr);
        return moved && gdi::LineTo(dc, Draw_Round(centre.x + outer * std::cos(startAngle)),
                                    Draw_Round(centre.y + outer * std::sin(startAngle)))
                   ? 0
                   : 1;
      }
      return gdi::MoveToEx(dc, centre.x, centre.y, nullptr) && gdi::LineTo(dc, centre.x + 1, centre.y) ? 0 : 1;
    }
  }
  return gdi::Arc(dc, centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius, start.x, start.y,
                  end.x, end.y)
             ? 0
             : 1;
}

int Draw_Arcs(DrawContext* context, const DrawArcItem* arcs, const std::uint8_t* tag, std::int32_t count,
              const PresItem*) {
  if (const int status = checkWordContext(context)) return status;
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_SYMBOLS)) return DRAW_OK;
  if (!tag || count <= 0 || *tag != DRAW_GEOMETRY_POINTS || !arcs) return Draw_SetError(DRAW_ERR_BAD_ARGUMENT, context);
  const bool scaled = (viewFlags(*context) & DRAW_VIEW_SCALE_SYMBOL_FONTS) != 0;
  double radius = arcs->radius;
  if (scaled) radius /= std::max(context->chart->scaleRatio, DRAW_SMALLEST_SCALE_RATIO);
  const int r = Draw_Round(radius * displayFactor(*context));
  const DrawLineStyle* found = lineStyleOf(*context, arcs->lineStyle);
  if (!found) return Draw_SetError(DRAW_ERR_UNDEFINED_STYLE, context);
  DrawLineStyle style = *found;
  if (style.style == 0 && scaled) style.width = static_cast<std::int16_t>(Draw_ScaleWithChart(style.width, context));
  Draw_ApplyLineStyle(&style, context);
  const double rotation = viewRotation(*context);
  for (const DrawPoint& p : context->chart->geometry.points)
    Draw_ArcAround(&style, p, r, arcs->secondAngle - rotation, arcs->firstAngle - rotation, context);
  return Draw_GetError(context);
}

int Draw_NotDrawn(DrawContext* context, const std::uint8_t* tag, std::int32_t count) {
  if (const int status = checkWordContext(context)) return status;
  if (!tag || count <= 0) return Draw_SetError(DRAW_ERR_BAD_ARGUMENT, context);
  return Draw_SetError(DRAW_ERR_NOT_SUPPORTED, context);
}
