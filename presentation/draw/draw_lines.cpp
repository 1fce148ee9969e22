// Line styles and lines of glyphs along the gathered pieces.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "chart/model/element_attrs.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_table.h"
#include "platform/gdi/device_context.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_words.h"
#include "presentation/draw/text_primitives.h"
#include "presentation/draw/word_support.h"

namespace gdi = platform::gdi;
using namespace draw::detail;

namespace {

constexpr std::uint16_t kContourMarkAttribute = 402;
constexpr std::uint8_t kFirstContourMark = 2;
constexpr std::uint8_t kLastContourMark = 9;
constexpr std::uint16_t kDepthAreaClass = 42;
// Glyph strings of special contours: depth areas with thin lines, others.
constexpr char kThinDepthAreaContour[] = {'\x91', ' ', 0};
constexpr char kOtherContour[] = {'\x22', ' ', 0};

// Yields class 0 when there is no chart, no feature table or the row is negative; Draw_LineStyle
// uses the same 0 for a call without an item.
std::uint16_t featureClassOf(const _chart_* chart, std::int32_t row) {
  if (!chart || !chart->featureTable || row < 0) return 0;
  return static_cast<std::uint16_t>(ch_GetFeatureCode(ch_FeatureAt(chart->featureTable, row)));
}

// Whether another feature of an outline-owning class uses the edge.
bool outlineOwnedElsewhere(const DrawContext& context, std::int32_t edge, std::int32_t row) {
  _chart_* chart = context.chart->chart;
  // Element numbers start at 1, so a piece without an edge has no owner elsewhere and is drawn by
  // whoever asks.
  if (!chart || !chart->featureTable || edge < 1) return false;
  // Asked for every piece of every line drawn while an area is drawn: the
  // room for the users is taken once per thread, not cleared each time.
  thread_local std::vector<std::uint32_t> rows(DRAW_MAX_OUTLINE_USERS);
  const std::int32_t found = ch_CopyElementFeatures(chart, kChKindEdge, edge, rows.data(), DRAW_MAX_OUTLINE_USERS);
  for (std::int32_t i = 0; i < found; ++i) {
    const auto other = static_cast<std::int32_t>(rows[static_cast<std::size_t>(i)]);
    // The feature being drawn is a user of its own edge and must not count, or it would leave its
    // outline to itself. With row -1, passed when there is no item, no valid row is skipped.
    if (other == row) continue;
    const std::uint16_t code = featureClassOf(chart, other);
    if (std::find(std::begin(DRAW_OUTLINE_OWNER_CLASSES), std::end(DRAW_OUTLINE_OWNER_CLASSES), code) !=
        std::end(DRAW_OUTLINE_OWNER_CLASSES))
      return true;
  }
  return false;
}

// The cheap tests come first: the item must ask for special contours and the piece must lie on a
// real edge before the topology is searched.
bool specialContour(const DrawContext& context, const ClipPiece& piece, const PresItem* item) {
  if (!item || !(item->flags & PRES_ITEM_SPECIAL_CONTOUR) || piece.objectIndex < 1) return false;
  const ChTopology& topology = context.chart->chart->topology;
  // The attribute is read into a single byte below, so a value of any other length is refused
  // before the read.
  if (ch_GetElementAttrLength(&topology, kChKindEdge, piece.objectIndex, kContourMarkAttribute) != 1) return false;
  std::uint8_t mark = 0;
  if (ch_GetElementAttr(&topology, kChKindEdge, piece.objectIndex, kContourMarkAttribute, &mark) != 0) return false;
  // Both ends count: marks 2 and 9 make a special contour, 1 and 10 do not.
  return mark >= kFirstContourMark && mark <= kLastContourMark;
}

// The pieces a line word draws: not those of marked references, not the
// window rectangle standing in for an area, and while an area is drawn not
// the outline it shares with features drawing that outline themselves.
template <typename DrawPiece>
void walkPieces(DrawContext& context, const PresItem* item, DrawPiece drawPiece) {
  // Row -1 stands for no item; it matches no feature, so every owning feature on the edge then
  // takes the outline over.
  const std::int32_t row = item ? item->row : -1;
  for (const ClipPiece* piece = context.chart->geometry.head; piece; piece = piece->next) {
    if (piece->objectKind == DRAW_OBJECT_MARKED_EDGE || piece->objectKind == DRAW_OBJECT_WINDOW) continue;
    if (Draw_OutlineLeftToOwner(&context, piece, row)) continue;
    drawPiece(*piece, specialContour(context, *piece, item));
  }
}

// Draws one piece as repeated characters. The font is asked for on each call, and the colour is
// resolved through the palette offset here, so callers pass the raw record colour.
void glyphLine(DrawContext& context, const char* glyphs, std::uint32_t colour, int spacing, const DrawPart& part) {
  const gdi::LOGFONTA font = Draw_GlyphLineFont(&context);
  Draw_PatternAlongLine(context.device->dc, &font, glyphs, part.points, part.count,
                        Draw_ColourValue(colour, &context), spacing);
}

}  // namespace

bool Draw_OutlineLeftToOwner(const DrawContext* context, const ClipPiece* piece, std::int32_t row) {
  // The area flag is -1 only while an area is being drawn; at other times the edge's users are not
  // looked up and every line draws its own edges.
  return context && context->device && piece && context->device->areaFlag == -1 &&
         outlineOwnedElsewhere(*context, piece->objectIndex, row);
}

// Draws one run of points with a pen or with a repeated character, depending on the sign of the
// style. It returns its status without storing it in the context.
int Draw_Polyline(const DrawLineStyle* style, const DrawPoint* points, std::int32_t count, DrawContext* context) {
  if (!context || !context->device || !style) return DRAW_ERR_NULL;
  if (!points || count < 2) return DRAW_ERR_BAD_ARGUMENT;
  // Must come before drawing: for styles at or below 0 it selects the pen that Polyline uses.
  Draw_ApplyLineStyle(style, context);
  if (style->style <= 0) {
    const std::vector<gdi::POINT> line = devicePoints(points, count);
    return gdi::Polyline(context->device->dc, line.data(), count) ? DRAW_OK : DRAW_ERR_TEXT_OUTPUT;
  }
  // The style number is itself the character: style 65 gives the one-character string "A". The
  // width then serves as the spacing between characters, not as a thickness.
  const char glyph[] = {static_cast<char>(style->style), 0};
  const gdi::LOGFONTA font = Draw_GlyphLineFont(context);
  return Draw_PatternAlongLine(context->device->dc, &font, glyph, points, count,
                               Draw_ColourValue(style->colour, context), style->width);
}

int Draw_LineStyle(DrawContext* context, const DrawLineStyle* style, const std::uint8_t* tag, std::int32_t count,
                   const PresItem* item) {
  if (const int status = checkWordContext(context)) return status;
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_LINES)) return DRAW_OK;
  if (!tag || count <= 0 || !style) return Draw_SetError(DRAW_ERR_BAD_ARGUMENT, context);
  // The record belongs to the caller and is constant, so the width is scaled in a copy.
  DrawLineStyle scaled = *style;
  // Only solid lines and character lines scale, and never below 1. Dashed and dotted ones keep
  // their width, since GDI breaks up a pen made with CreatePen only at a width of 1 or less.
  if (scaled.style >= 0 && (viewFlags(*context) & DRAW_VIEW_SCALE_SYMBOL_FONTS))
    scaled.width = static_cast<std::int16_t>(std::max(1, Draw_ScaleWithChart(scaled.width, context)));
  gdi::SetBkMode(context->device->dc, gdi::TRANSPARENT);
  // Looked up once, as the class depends on the item and not on the piece.
  const std::uint16_t itemClass = item ? featureClassOf(context->chart->chart, item->row) : 0;
  walkPieces(*context, item, [&](const ClipPiece& piece, bool contour) {
    if (!contour) {
      // An ordinary piece takes the scaled style, so both pens and character lines pass through
      // here.
      Draw_Polyline(&scaled, piece.part.points, piece.part.count, context);
    } else if (itemClass == kDepthAreaClass && scaled.width >= 2) {
      // A depth area whose line is at least 2 wide after scaling gets its special contours as a
      // dashed pen of width 1 in the same colour. At width 1 it falls through to the glyph string
      // instead.
      const DrawLineStyle plain{scaled.colour, -1, 1};
      Draw_Polyline(&plain, piece.part.points, piece.part.count, context);
    } else {
      glyphLine(*context, itemClass == kDepthAreaClass ? kThinDepthAreaContour : kOtherContour, scaled.colour, 0,
                piece.part);
    }
  });
  return Draw_GetError(context);
}

int Draw_ComplexLine(DrawContext* context, const DrawPatternLineStyle* style, const std::uint8_t* tag,
                     std::int32_t count, const PresItem* item) {
  if (const int status = checkWordContext(context)) return status;
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_LINES)) return DRAW_OK;
  if (!tag || count <= 0 || !style) return Draw_SetError(DRAW_ERR_BAD_ARGUMENT, context);
  // The record's 32 characters may fill the field without a closing zero; the extra zeroed element
  // guarantees that the copy ends.
  std::array<char, sizeof style->characters + 1> glyphs{};
  std::copy(std::begin(style->characters), std::end(style->characters), glyphs.begin());
  gdi::SetBkMode(context->device->dc, gdi::TRANSPARENT);
  walkPieces(*context, item, [&](const ClipPiece& piece, bool contour) {
    // A special contour replaces the record's own characters and spacing but keeps its colour.
    if (contour)
      glyphLine(*context, kOtherContour, style->colour, 0, piece.part);
    else
      glyphLine(*context, glyphs.data(), style->colour, style->spacing, piece.part);
  });
  return Draw_GetError(context);
}
