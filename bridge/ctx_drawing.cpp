// CtxProc's drawing built-ins: what a script presentation's procedures draw
// with the geometry the clipping left, on the drawing context of the pass in
// progress. The styled outputs (symbols, line styles, fills, texts, values)
// go through the drawing library; the plain outputs draw with pens, brushes
// and fonts of their own and put the context's objects back.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bridge/ctx_proc.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_context.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/draw_texts.h"
#include "presentation/draw/draw_words.h"
#include "presentation/draw/feature_geometry.h"
#include "presentation/draw/piece_runs.h"
#include "presentation/draw/pres_words.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/text_primitives.h"
#include "presentation/draw/views.h"
#include "presentation/draw/word_support.h"
#include "presentation/pres/chart_presentation.h"

namespace {

namespace ctxgdi = platform::gdi;

// Call sites of the drawing library's failures.
constexpr int kDrawPointSite = 5523;
constexpr int kDrawLineSite = 5688;
constexpr int kDrawAreaSite = 5967;
constexpr int kDrawDepthSite = 5472;
constexpr int kDrawStringSite = 6832;
constexpr int kPointOutSite = 5669;
constexpr int kLineOut3Site = 5883;
constexpr int kLineOut4Site = 5917;
constexpr int kAreaOutSite = 6261;
constexpr int kStringOutSite = 6494;

// Kind code held in the low byte of a text-style word. The style's index sits in the bits above
// it, which is why the code below shifts right by 8.
constexpr std::int32_t kTextStyleKind = PRES_KIND_TEXT_STYLE;
// Error code stored in the context when a font number leads to no usable font.
constexpr int kMissingFont = 10002;
constexpr int kHatchStyles = 6;
constexpr int kLastPenStyle = 6;  // the inside-frame pen

// The presentation item the library's outputs read for a clipped feature.
PresItem clippedItemOf(int kind, std::int32_t row, const ChElementRef* geometry) {
  // The row counts from 0, so callers pass m_currentFeature - 1. Without a geometry the item
  // carries reference 0. Kind 1 becomes a point and 8 an area, and any other kind is passed on as
  // a line.
  PresItem item;
  item.geometry = geometry ? *geometry : 0;
  item.row = row;
  const std::uint32_t geometryKind = kind == 1 ? kChGeomPoint : kind == 8 ? kChGeomArea : kChGeomLine;
  item.flags = geometryKind << PRES_ITEM_GEOMETRY_KIND_SHIFT;
  return item;
}

// The visible line parts of the clipped runs of a feature (row from 0):
// not the window rectangle that stands in for an area covering the whole
// window, nor, while an area is drawn, a shared outline its owner draws.
std::vector<DrawPart> clippedLineParts(const DrawContext& context, std::int32_t row) {
  std::vector<DrawPart> parts;
  // The clipping leaves its pieces as a linked list. Parts of fewer than two points are dropped
  // here, as a polyline needs at least two.
  for (const ClipPiece* clip = context.chart->geometry.head; clip; clip = clip->next)
    if (clip->objectKind != DRAW_OBJECT_WINDOW && clip->part.count >= 2 &&
        !Draw_OutlineLeftToOwner(&context, clip, row))
      parts.push_back(clip->part);
  return parts;
}

// The context's own projection goes before the view's, and with neither the rotation is 0. The
// projection keeps radians, while the text outputs work in degrees.
double viewRotationDegrees(const DrawContext& context) {
  const GeodProjection* projection = context.viewProjection ? context.viewProjection
                                     : context.view         ? &context.view->projection
                                                            : nullptr;
  return projection ? projection->rotation * 180 / 3.141592653589793 : 0.0;
}

// A font of the library's text styles at its device height: the style's
// points less the view's size offset, divided by the chart's scale ratio
// when the view scales texts, as pixels (negative; never 0).
ctxgdi::LOGFONTA deviceFontOf(const ctxgdi::LOGFONTA& style, const DrawContext& context) {
  ctxgdi::LOGFONTA font = style;
  // A style's lfHeight holds points, and GetFont() stores them negative, so for such a style a
  // positive adjustment enlarges the text. A height of -10 with an adjustment of 2 gives -12,
  // which at 96 dpi becomes 16 pixels and is returned as -16.
  int points = style.lfHeight - (context.view ? context.view->drawSettings.textSizeAdjustment : 0);
  // The lower bound on the ratio keeps the division from blowing the font up when the chart is
  // shown at a very small ratio.
  if (draw::detail::viewFlags(context) & DRAW_VIEW_SCALE_SYMBOL_FONTS)
    points = Draw_Round(points / std::max(context.chart->scaleRatio, DRAW_SMALLEST_SCALE_RATIO));
  const int dpi = ctxgdi::GetDeviceCaps(context.device->dc, ctxgdi::LOGPIXELSY);
  // GDI reads a negative height as character height and a positive one as cell height. Zero would
  // make it pick a default size, so the next line replaces it with one pixel.
  font.lfHeight = -std::abs(ctxgdi::MulDiv(points, dpi, 72));
  if (font.lfHeight == 0) font.lfHeight = -1;
  return font;
}

// The text style a script names: a text-style word or a plain index.
const ctxgdi::LOGFONTA* textStyleOf(const DrawContext& context, std::int32_t font) {
  // The low byte alone decides how the number is read. A word made of index 5 and the text-style
  // kind is shifted down to 5, while a number with another low byte is used as the index
  // unchanged. Null comes back without a library.
  PresentationLibrary* library = context.device->library;
  if (!library) return nullptr;
  const std::uint32_t index =
      (font & 0xFF) == kTextStyleKind ? static_cast<std::uint32_t>(font) >> 8 : static_cast<std::uint32_t>(font);
  return static_cast<const ctxgdi::LOGFONTA*>(
      Draw_GetRecord(&library->tables, Pres_MakeWord(index, PRES_KIND_TEXT_STYLE)));
}

// A font selected into the device context for one output, put back after.
class ScriptFont {
 public:
  // -1 to -7: the context's chart symbol fonts; -1001 to -1003: its three
  // pattern fonts; otherwise a text style of the library.
  ScriptFont(DrawContext& context, std::int32_t font) : m_dc(context.device->dc) {
    // Symbol and pattern fonts are borrowed from the context, -1 being slot 0 of the first table
    // and -1001 slot 0 of the second. Only a font made from a text style is owned. An empty slot,
    // an unknown style or a failed creation leaves the device context untouched and valid() false,
    // so callers test it before drawing.
    ctxgdi::HFONT chosen = nullptr;
    if (font <= -1 && font >= -DRAW_SYMBOL_FONTS) {
      chosen = context.device->symbolFonts[static_cast<std::size_t>(-font - 1)];
    } else if (font <= -1001 && font >= -1000 - DRAW_PATTERN_FONTS) {
      chosen = context.device->patternFonts[static_cast<std::size_t>(-font - 1001)];
    } else if (const ctxgdi::LOGFONTA* style = textStyleOf(context, font)) {
      m_logFont = deviceFontOf(*style, context);
      m_owned = ctxgdi::CreateFontIndirectA(&m_logFont);
      chosen = m_owned;
    }
    if (chosen) {
      // For a borrowed font the description is read back from GDI, so that logFont() describes the
      // selected font in either case.
      if (!m_owned) ctxgdi::GetObject(chosen, &m_logFont);
      m_previous = ctxgdi::SelectObject(m_dc, chosen);
      m_valid = true;
    }
  }
  ~ScriptFont() {
    // The former font goes back first, because GDI must not be asked to delete a font that is
    // still selected. Borrowed fonts stay alive for the context.
    if (m_previous) ctxgdi::SelectObject(m_dc, m_previous);
    if (m_owned) ctxgdi::DeleteObject(m_owned);
  }
  // A copy would restore and delete the same font a second time.
  ScriptFont(const ScriptFont&) = delete;
  ScriptFont& operator=(const ScriptFont&) = delete;
  bool valid() const { return m_valid; }
  const ctxgdi::LOGFONTA& logFont() const { return m_logFont; }

 private:
  ctxgdi::HDC m_dc;
  ctxgdi::LOGFONTA m_logFont{};
  ctxgdi::HFONT m_owned = nullptr;
  ctxgdi::HGDIOBJ m_previous = nullptr;
  bool m_valid = false;
};

// A pen or brush selected for one output, put back and deleted after.
class ScriptObject {
 public:
  // Takes ownership of the object. Null, as left by a failed creation, selects nothing and makes
  // valid() false, and the destructor then has nothing to undo.
  ScriptObject(ctxgdi::HDC dc, ctxgdi::HGDIOBJ object) : m_dc(dc), m_object(object) {
    if (object) m_previous = ctxgdi::SelectObject(dc, object);
  }
  ~ScriptObject() {
    // Deselecting comes before deleting, as with ScriptFont. Two of these in one scope unwind in
    // reverse order, which leaves the device context with its former objects.
    if (m_previous) ctxgdi::SelectObject(m_dc, m_previous);
    if (m_object) ctxgdi::DeleteObject(m_object);
  }
  ScriptObject(const ScriptObject&) = delete;
  ScriptObject& operator=(const ScriptObject&) = delete;
  bool valid() const { return m_object != nullptr; }

 private:
  ctxgdi::HDC m_dc;
  ctxgdi::HGDIOBJ m_object;
  ctxgdi::HGDIOBJ m_previous = nullptr;
};

}  // namespace

// --- Shared steps
// ----------------------------------------------------------------------------

DrawContext* CtxProc::DrawingContext() {
  // Each output starts here, so the code after it can use the device and the chart without further
  // tests. Setting error 0 clears what an earlier output left, and a failure reported later then
  // belongs to the current call.
  if (m_drawContext && m_drawContext->device && m_drawContext->chart) {
    Draw_SetError(0, m_drawContext);
    return m_drawContext;
  }
  ReportError("context is undefined");
  return nullptr;
}

bool CtxProc::DrawingFeature() {
  if (!RequireActiveDataset()) return false;
  // Feature numbers count from 1 and 0 means none, so the rows handed to the library are this
  // number less 1.
  if (m_currentFeature != 0 && IsFeatureRow(m_currentFeature, nullptr)) return true;
  ReportError("no active feature");
  return false;
}

// Turns the library's convention, 0 for success, into the script's, 1 for success. The reported
// code is read from the context and not from result, so an output that finds a failure itself has
// to store it with Draw_SetError() first.
int CtxProc::DrawingOutcome(int site, int result) {
  if (result == 0) return 1;
  ReportLibraryFailure(site, Draw_GetError(m_drawContext));
  return 0;
}

// Null without an active dataset or when the current number is not one of its rows. The feature
// table counts from 0, hence the step down by one.
const ChElementRef* CtxProc::CurrentFeatureGeometry() {
  _chart_* dataset = ActiveDataset();
  if (!dataset || !IsFeatureRow(m_currentFeature, dataset)) return nullptr;
  return ch_GetFeatureGeomRef(ch_FeatureAt(dataset->featureTable, m_currentFeature - 1));
}

bool CtxProc::ClippedLinesOrArea(const char* builtin) {
  // Kind 4 is a line and 8 an area. The name passed in serves only the error message.
  if (m_clippedKind == 4 || m_clippedKind == 8) return true;
  ReportError("illegal type of geometry for %s()", builtin);
  return false;
}

// --- Styled outputs through the drawing library
// ------------------------------------------------

int CtxProc::DrawPointSymbol(std::int32_t symbol, std::uint32_t colour, std::int32_t angle) {
  DrawContext* context = DrawingContext();
  if (!context || !DrawingFeature()) return 0;
  // No clipped geometry means that nothing of the feature is visible. That counts as success, and
  // most outputs here answer it with 1.
  if (!m_clippedGeometry) return 1;
  // An area takes a symbol only when the view centres labels. Otherwise the call returns 0 without
  // reporting an error.
  if (m_clippedKind == 8 && !(draw::detail::viewFlags(*context) & DRAW_VIEW_CENTRE_LABELS)) return 0;
  if (m_clippedKind != 1 && m_clippedKind != 4 && m_clippedKind != 8) {
    ReportError("illegal type of geometry for DrawPoint()");
    return 0;
  }
  // C++ keeps the sign in a remainder, so 360 is added before the second one: -90 becomes 270, and
  // 450 becomes 90. The result lies between 0 and 359, which suits the unsigned field it is packed
  // into.
  const std::uint32_t turn = static_cast<std::uint32_t>(((angle % 360) + 360) % 360);
  // The symbol number is cut to its low 13 bits, and the rotation shares the same word through its
  // own mask and shift.
  const DrawSymbolStyle style{colour, (static_cast<std::uint32_t>(symbol) & 0x1FFF) |
                                          (turn & DRAW_SYMBOL_ROTATION_MASK) << DRAW_SYMBOL_ROTATION_SHIFT};
  const PresItem item = clippedItemOf(m_clippedKind, m_currentFeature - 1, CurrentFeatureGeometry());
  return DrawingOutcome(kDrawPointSite, Draw_Symbol(context, &style, m_clippedGeometry, 1, &item));
}

int CtxProc::DrawLine(std::uint32_t style, std::int32_t first, std::int32_t second) {
  DrawContext* context = DrawingContext();
  if (!context) return 0;
  if (!m_clippedGeometry) return 1;
  if (!ClippedLinesOrArea("DrawLine")) return 0;
  // The style record keeps both numbers in 16 bits, so larger values from a script lose their
  // upper part.
  const DrawLineStyle record{style, static_cast<std::int16_t>(first), static_cast<std::int16_t>(second)};
  const PresItem item = clippedItemOf(m_clippedKind, m_currentFeature - 1, CurrentFeatureGeometry());
  return DrawingOutcome(kDrawLineSite, Draw_LineStyle(context, &record, m_clippedGeometry, 1, &item));
}

int CtxProc::DrawArea(std::uint32_t fill, std::int32_t value, std::int32_t sub, std::int32_t mode) {
  DrawContext* context = DrawingContext();
  if (!context) return 0;
  if (!m_clippedGeometry) return 1;
  if (!ClippedLinesOrArea("DrawArea")) return 0;
  // Packs three numbers into one word: value in bits 0 to 15, sub in bits 16 to 20, mode in bits
  // 21 and 22. Value 5, sub 2 and mode 1 give 0x220005. The masks stop an oversized number from
  // spilling into its neighbour.
  const DrawAreaStyle record{fill, (static_cast<std::uint32_t>(value) & 0xFFFF) |
                                       (static_cast<std::uint32_t>(sub) & 0x1F) << 16 |
                                       (static_cast<std::uint32_t>(mode) & 0x3) << 21};
  return DrawingOutcome(kDrawAreaSite, Draw_AreaFill(context, &record, m_clippedGeometry, 1, nullptr));
}

// Takes clipped geometry of any kind, so there is no test of m_clippedKind as in the line and area
// outputs.
int CtxProc::DrawDepth(std::int32_t value) {
  DrawContext* context = DrawingContext();
  if (!context) return 0;
  if (!m_clippedGeometry) return 1;
  const PresItem item = clippedItemOf(m_clippedKind, m_currentFeature - 1, CurrentFeatureGeometry());
  return DrawingOutcome(kDrawDepthSite, Draw_Value(context, value, m_clippedGeometry, 1, &item));
}

int CtxProc::DrawString(const char* text, std::int32_t dx, std::int32_t dy, std::int32_t flags, std::uint32_t colour,
                        std::int32_t font) {
  DrawContext* context = DrawingContext();
  if (!context || !DrawingFeature()) return 0;
  // Only a full text-style word is accepted here, not the plain index or negative font numbers
  // that ScriptFont takes. The test stands before the one for clipped geometry, so a wrong font is
  // reported even when the feature is out of sight.
  if ((font & 0xFF) != kTextStyleKind) {
    ReportError("illegal font %d", font);
    return 0;
  }
  if (!m_clippedGeometry) return 1;
  PresentationLibrary* library = context->device->library;
  if (!library) return DrawingOutcome(kDrawStringSite, Draw_SetError(DRAW_ERR_NULL, context));
  LabelTextRecord record;
  record.colour = colour;
  record.dx = static_cast<std::int16_t>(dx);
  record.dy = static_cast<std::int16_t>(dy);
  record.alignment = static_cast<std::uint32_t>(flags) & 0xFF;
  record.styleWord = static_cast<std::uint32_t>(font);
  // The record does not carry the characters themselves. The text is entered in the library's
  // tables, and the record refers to it by the word that comes back.
  record.stringWord = Draw_EncodeTextString(&library->tables, text);
  const PresItem item = clippedItemOf(m_clippedKind, m_currentFeature - 1, CurrentFeatureGeometry());
  return DrawingOutcome(kDrawStringSite, Draw_Text(context, &record, m_clippedGeometry, 1, &item));
}

std::int32_t CtxProc::GetFont(const char* face, std::int32_t height, std::int32_t width, std::int32_t flags) {
  DrawContext* context = DrawingContext();
  if (!context) return 0;
  PresentationLibrary* library = context->device->library;
  if (!library) return 0;
  ctxgdi::LOGFONTA record{};
  // Points are stored negative. deviceFontOf() later applies the view's offset and drops the sign.
  record.lfHeight = -height;
  record.lfWidth = width;
  // The flags are single bits that combine: 1 is italic, 2 struck out and 4 underlined, so 5 gives
  // italic underlined text.
  record.lfItalic = (flags & 1) ? 1 : 0;
  record.lfStrikeOut = (flags & 2) ? 1 : 0;
  record.lfUnderline = (flags & 4) ? 1 : 0;
  record.lfCharSet = 1;
  ctxgdi::setFaceName(record, std::string(face).substr(0, 32));
  const PresWord word = Draw_EncodeTextStyle(&library->tables, &record);
  // Index 0 means that no style was entered, and the script then gets a plain 0 instead of a word
  // whose kind byte would make it look usable.
  return Pres_WordIndex(word) == 0 ? 0 : static_cast<std::int32_t>(word);
}

// --- Plain outputs
// -------------------------------------------------------------------------------

int CtxProc::PointOut(std::int32_t character, std::uint32_t colour, std::int32_t angle, std::int32_t dx,
                      std::int32_t dy, std::int32_t font) {
  DrawContext* context = DrawingContext();
  if (!context) return 0;
  if (!m_clippedGeometry) return 1;
  // A group switched off by decluttering is a normal state of the view, so the call still answers
  // with success.
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_SYMBOLS)) return 1;
  const DrawGeomBuffer& geometry = context->chart->geometry;
  std::vector<DrawPoint> anchors;
  const bool soundings = *m_clippedGeometry == DRAW_GEOMETRY_SOUNDINGS;
  // Points and soundings are anchored at their own positions. An area uses label points, provided
  // that the view centres labels, and a line the middles of its visible runs, up to
  // DRAW_MAX_ANCHORS.
  if (*m_clippedGeometry == DRAW_GEOMETRY_POINTS || soundings) {
    anchors = geometry.points;
  } else if (m_clippedKind == 8) {
    if (!(draw::detail::viewFlags(*context) & DRAW_VIEW_CENTRE_LABELS)) return 0;
    Draw_AreaLabelPoints(&anchors, geometry.head, context, DRAW_SYMBOL_ANCHOR_SIZE);
  } else {
    Draw_RunMiddlePoints(&anchors, geometry.head, DRAW_MAX_ANCHORS);
  }
  // Needed for soundings too: it is the font that remains in use when the context has no digits
  // font for them.
  ScriptFont chosen(*context, font);
  if (!chosen.valid()) return DrawingOutcome(kPointOutSite, Draw_SetError(kMissingFont, context));
  const ctxgdi::HDC dc = context->device->dc;
  ctxgdi::SetBkMode(dc, ctxgdi::TRANSPARENT);
  ctxgdi::SetTextAlign(dc, ctxgdi::TA_BASELINE);
  ctxgdi::SetTextColor(dc, colour);
  const char glyph = static_cast<char>(character & 0xFF);
  // Takes the view's rotation off the script's angle. With an angle of 90 and a view turned by 30
  // the glyph is drawn at 60, and a difference of 0 takes the plain text call below.
  const int turn = angle - static_cast<int>(std::lround(viewRotationDegrees(*context)));
  bool drawn = true;
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    const int x = anchors[i].x + dx;
    const int y = anchors[i].y + dy;
    if (soundings) {
      // A sounding deeper than the view's limit takes the first digits
      // font, any other the second; soundings are never turned.
      const std::int32_t depth = geometry.depths[i];
      // Depths are integers in hundredths of the reference's unit. A reference of 10 is compared
      // as 1000, so a depth of 1001 takes digitsFonts[0] and 1000 still takes digitsFonts[1]. The
      // index into depths is the one of the point, so both lists must keep the same order.
      const bool deep =
          Draw_SoundingsByDepth(context) && std::lround(Draw_SoundingReference(context) * 100) < depth;
      const ctxgdi::HFONT digits = context->device->digitsFonts[deep ? 0 : 1];
      const ctxgdi::HGDIOBJ previous = digits ? ctxgdi::SelectObject(dc, digits) : nullptr;
      Draw_SoundingColour(context, depth);
      // The drawing call stands before the && so that one failed glyph does not keep the remaining
      // ones from being drawn.
      drawn = ctxgdi::TextOutA(dc, x, y, &glyph, 1) && drawn;
      if (previous) ctxgdi::SelectObject(dc, previous);
    } else if (turn != 0) {
      // The step through unsigned char keeps codes above 127 from being sign-extended: 0xE9 stays
      // 0xE9 and does not turn into 0xFFE9.
      drawn = Draw_RotatedGlyph(dc, static_cast<char16_t>(static_cast<unsigned char>(glyph)), x, y, turn, colour) ==
                  DRAW_OK &&
              drawn;
    } else {
      drawn = ctxgdi::TextOutA(dc, x, y, &glyph, 1) && drawn;
    }
  }
  return drawn ? 1 : DrawingOutcome(kPointOutSite, Draw_SetError(DRAW_ERR_TEXT_OUTPUT, context));
}

// Shared end of LineOut() and LineOutText(), which differ in the site they report. It uses
// m_drawContext unchecked, so the caller must have passed DrawingContext() first. When no part is
// left to stroke, the result is still 1.
int CtxProc::StrokeParts(int site, int penStyle, std::uint32_t colour, int width) {
  DrawContext* context = m_drawContext;
  const ctxgdi::HDC dc = context->device->dc;
  ScriptObject pen(dc, ctxgdi::CreatePen(penStyle, width, colour));
  if (!pen.valid()) return DrawingOutcome(site, Draw_SetError(DRAW_ERR_SELECT_FAILED, context));
  bool drawn = true;
  for (const DrawPart& part : clippedLineParts(*context, m_currentFeature - 1)) {
    const std::vector<ctxgdi::POINT> points = draw::detail::devicePoints(part.points, part.count);
    drawn = ctxgdi::Polyline(dc, points.data(), part.count) && drawn;
  }
  return drawn ? 1 : DrawingOutcome(site, Draw_SetError(DRAW_ERR_TEXT_OUTPUT, context));
}

int CtxProc::LineOut(std::int32_t penStyle, std::uint32_t colour, std::int32_t width) {
  DrawContext* context = DrawingContext();
  if (!context) return 0;
  if (!m_clippedGeometry) return 1;
  if (!ClippedLinesOrArea("LineOut")) return 0;
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_LINES)) return 1;
  // Only the low byte of the pen style counts, while the width goes to the pen as given.
  return StrokeParts(kLineOut3Site, penStyle & 0xFF, colour, width);
}

int CtxProc::LineOutText(std::u16string_view style, std::uint32_t colour, std::int32_t width, std::int32_t font) {
  DrawContext* context = DrawingContext();
  if (!context) return 0;
  if (!m_clippedGeometry) return 1;
  if (!ClippedLinesOrArea("LineOut")) return 0;
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_LINES)) return 1;
  (void)width;
  // The font number selects the mode. Zero strokes a solid line with pen width 0, which GDI draws
  // one pixel wide, -1001 to -1003 stroke with a styled pen, and other numbers write the text
  // along the line. The width argument plays no part in any of them.
  if (font == 0) return StrokeParts(kLineOut4Site, ctxgdi::PS_SOLID, colour, 0);
  if (font <= -1001 && font >= -1003) {
    // The first character names the pen style, as a number or a digit.
    int penStyle = style.empty() ? ctxgdi::PS_SOLID : style.front() & 0xFF;
    // A character code 2 and the digit "2" both select pen style 2. An "x" has code 120, lies
    // above the last pen style and falls back to a solid line.
    if (penStyle >= '0' && penStyle <= '9') penStyle -= '0';
    if (penStyle > kLastPenStyle) penStyle = ctxgdi::PS_SOLID;
    // The font number doubles as the pen width here: -1001 gives 0, -1002 gives 1 and -1003 gives
    // 2.
    return StrokeParts(kLineOut4Site, penStyle, colour, -1001 - font);
  }
  ScriptFont chosen(*context, font);
  if (!chosen.valid()) return DrawingOutcome(kLineOut4Site, Draw_SetError(kMissingFont, context));
  // A string view need not end in a zero character, but the call below takes a bare pointer, so
  // the text is copied.
  const std::u16string text(style);
  const ctxgdi::HDC dc = context->device->dc;
  ctxgdi::SetBkMode(dc, ctxgdi::TRANSPARENT);
  ctxgdi::SetTextColor(dc, colour);
  int result = DRAW_OK;
  for (const DrawPart& part : clippedLineParts(*context, m_currentFeature - 1)) {
    const int drawn =
        Draw_TextAlongLineSimple(dc, text.c_str(), DRAW_JUSTIFY_START, 0, part.points, part.count, &chosen.logFont());
    // A failure does not stop the loop. The remaining parts are still written, and the last error
    // is the one reported.
    if (drawn != DRAW_OK) result = drawn;
  }
  return DrawingOutcome(kLineOut4Site, result == DRAW_OK ? 0 : Draw_SetError(result, context));
}

int CtxProc::AreaOut(std::int32_t hatch, std::uint32_t colour, std::int32_t flags, std::int32_t font) {
  DrawContext* context = DrawingContext();
  if (!context) return 0;
  if (!m_clippedGeometry) return 1;
  if (!ClippedLinesOrArea("AreaOut")) return 0;
  // Gathers the clipped pieces into the device's shared polygon buffer, which the rest of the
  // method reads. A nonzero result is an error code.
  if (const int collected = draw::detail::collectAreaParts(*context, context->chart->geometry.head))
    return DrawingOutcome(kAreaOutSite, Draw_SetError(collected, context));
  const DrawPolyBuffer& polygons = context->device->polyBuffer;
  if (polygons.partCount == 0) return 1;
  const ctxgdi::HDC dc = context->device->dc;
  if (font == 0) {
    // Hatch 0 means a solid fill, so the first GDI hatch, whose number is also 0, is reached
    // through 6, as 6 % 6 is 0. A hatch of 7 gives style 1.
    ScriptObject brush(
        dc, hatch == 0 ? ctxgdi::CreateSolidBrush(colour) : ctxgdi::CreateHatchBrush(hatch % kHatchStyles, colour));
    // A polygon call also outlines with the current pen, so an empty pen is selected to leave the
    // fill without a border.
    ScriptObject noPen(dc, ctxgdi::CreatePen(ctxgdi::PS_NULL, 0, 0));
    // With the alternate mode a ring inside another one stays unfilled, which keeps holes in the
    // area open.
    ctxgdi::SetPolyFillMode(dc, ctxgdi::ALTERNATE);
    std::int32_t total = 0;
    // The points of the polygons lie one after another in a single array, so the sum of the part
    // sizes is the number to convert.
    for (std::int32_t p = 0; p < polygons.partCount; ++p) total += polygons.partSizes[p];
    const std::vector<ctxgdi::POINT> points = draw::detail::devicePoints(polygons.points, total);
    const bool filled = ctxgdi::PolyPolygon(dc, points.data(), polygons.partSizes, polygons.partCount);
    return filled ? 1 : DrawingOutcome(kAreaOutSite, Draw_SetError(DRAW_ERR_TEXT_OUTPUT, context));
  }
  ScriptFont chosen(*context, font);
  if (!chosen.valid()) return DrawingOutcome(kAreaOutSite, Draw_SetError(kMissingFont, context));
  // With a font, hatch is no longer a brush number: its low byte is the character repeated as the
  // fill pattern. Of the flags only bit 0 is used.
  const int result = Draw_TextPatternFill(dc, static_cast<char>(hatch & 0xFF), colour, polygons.partCount,
                                          polygons.points, polygons.partSizes, nullptr, (flags & 1) != 0, 0);
  return DrawingOutcome(kAreaOutSite, result == DRAW_OK ? 0 : Draw_SetError(result, context));
}

int CtxProc::StringOut(std::u16string_view text, std::int32_t dx, std::int32_t dy, std::uint32_t colour,
                       std::int32_t align, std::int32_t font) {
  DrawContext* context = DrawingContext();
  if (!context || !DrawingFeature()) return 0;
  if (!m_clippedGeometry) return 1;
  if (!Draw_PassesDeclutter(context, DRAW_DECLUTTER_TEXTS)) return 1;
  // The low byte of the font is dropped and replaced by the text-style kind, so the number is read
  // as a word. A plain index below 256 would end up as index 0.
  const auto word = Pres_MakeWord(static_cast<std::uint32_t>(font) >> 8, PRES_KIND_TEXT_STYLE);
  const ctxgdi::LOGFONTA* style = textStyleOf(*context, static_cast<std::int32_t>(word));
  if (!style) return DrawingOutcome(kStringOutSite, Draw_SetError(kMissingFont, context));
  const ctxgdi::LOGFONTA logFont = deviceFontOf(*style, *context);
  // Bit 0x20 belongs to the script and asks for text raised by half its height: with a font of 16
  // pixels dy falls by 8. It is cleared afterwards so that it does not reach SetTextAlign().
  if (align & 0x20) {
    dy -= std::abs(logFont.lfHeight) / 2;
    align &= ~0x20;
  }
  const ctxgdi::HDC dc = context->device->dc;
  ctxgdi::SetBkMode(dc, ctxgdi::TRANSPARENT);
  ctxgdi::SetTextColor(dc, colour);
  const std::u16string characters(text);
  const auto length = static_cast<int>(characters.size());
  if (*m_clippedGeometry == DRAW_GEOMETRY_POINTS || *m_clippedGeometry == DRAW_GEOMETRY_SOUNDINGS) {
    ScriptObject selected(dc, ctxgdi::CreateFontIndirectA(&logFont));
    ctxgdi::SetTextAlign(dc, static_cast<ctxgdi::UINT>(align));
    bool drawn = true;
    for (const DrawPoint& point : context->chart->geometry.points)
      drawn = ctxgdi::TextOutW(dc, point.x + dx, point.y + dy, characters.c_str(), length) && drawn;
    return drawn ? 1 : DrawingOutcome(kStringOutSite, Draw_SetError(DRAW_ERR_TEXT_OUTPUT, context));
  }
  // Lines and areas are labelled along the feature's own line as Draw_LinePoints() delivers it,
  // not along the clipped pieces. A line of fewer than two points has nothing to carry the text
  // and counts as success.
  const ChElementRef* geometry = CurrentFeatureGeometry();
  std::int32_t count = 0;
  const DrawPoint* points = geometry ? Draw_LinePoints(context, geometry, 1, &count) : nullptr;
  if (!points || count < 2) return 1;
  // Translates the GDI alignment bits into the numbers of the text-along-line call: right (2)
  // becomes 2, centre (6) becomes 1, the script's own 64 becomes 3 and anything else 0. Centre
  // contains the bit of right, so the masked value is compared as a whole.
  const int horizontal = (align & 0x46) == 2 ? 2 : (align & 0x46) == 6 ? 1 : (align & 0x46) == 64 ? 3 : 0;
  // Baseline (24) contains the bit of bottom (8), so here too the comparison covers both bits. Top
  // is what remains and becomes 3.
  const int vertical = (align & 0x18) == ctxgdi::TA_BOTTOM ? 2 : (align & 0x18) == ctxgdi::TA_BASELINE ? 0 : 3;
  const int result = Draw_TextAlongLineSimple(dc, characters.c_str(), horizontal, vertical, points, count, &logFont);
  return DrawingOutcome(kStringOutSite, result == DRAW_OK ? 0 : Draw_SetError(result, context));
}

namespace {

// How "CurveOut*7" lays its characters along the line.
enum class CurveLayout { FromStart, AtEnd, Centred, Spread, Repeated };

CurveLayout curveLayoutOf(std::int32_t flags) {
  // The mask leaves out bits 8 and 16, which CurveOut() reads as the vertical alignment.
  // Combinations without a case of their own, such as 2 with 64, start at the beginning.
  switch (flags & 0xC6) {
    case 2: return CurveLayout::AtEnd;
    case 6: return CurveLayout::Centred;
    case 64: return CurveLayout::Spread;
    case 128: return CurveLayout::Repeated;
    default: return CurveLayout::FromStart;
  }
}

// The point at a distance along the polyline and the direction of its
// segment (degrees, clockwise on the device as y grows downward).
struct CurveStation {
  double x = 0;
  double y = 0;
  double direction = 0;
};
// Walks the segments, taking each length off the distance until the rest falls within one. On
// (0,0), (10,0), (10,10) a distance of 15 leaves 5 for the second segment and gives (10,5) with
// direction 90. There must be at least one point.
CurveStation stationAt(const DrawPoint* points, std::int32_t count, double distance) {
  CurveStation station{static_cast<double>(points[0].x), static_cast<double>(points[0].y), 0};
  for (std::int32_t i = 1; i < count; ++i) {
    const double dx = points[i].x - points[i - 1].x;
    const double dy = points[i].y - points[i - 1].y;
    const double length = std::hypot(dx, dy);
    // A segment between equal points has no direction and would make the division below fail.
    if (length == 0) continue;
    station.direction = std::atan2(dy, dx) * 180 / 3.141592653589793;
    if (distance <= length || i == count - 1) {
      // The clamp holds a negative distance at the start of the first segment and an overshoot at
      // the end of the last one.
      const double t = std::clamp(distance / length, 0.0, 1.0);
      station.x = points[i - 1].x + t * dx;
      station.y = points[i - 1].y + t * dy;
      return station;
    }
    distance -= length;
  }
  return station;
}

}  // namespace

int CtxProc::CurveOut(std::u16string_view text, std::uint32_t colour, std::int32_t flags, std::int32_t spacing,
                      std::int32_t startMargin, std::int32_t endMargin, std::int32_t font) {
  DrawContext* context = DrawingContext();
  if (!context || !DrawingFeature()) return 0;
  // Only line features are accepted, so an area is refused here although the other line outputs
  // take it.
  if (m_clippedKind != 4) {
    ReportError("illegal ClipType for CurveOut()");
    return 0;
  }
  const auto word = Pres_MakeWord(static_cast<std::uint32_t>(font) >> 8, PRES_KIND_TEXT_STYLE);
  const ctxgdi::LOGFONTA* style = textStyleOf(*context, static_cast<std::int32_t>(word));
  const ChElementRef* geometry = CurrentFeatureGeometry();
  std::int32_t count = 0;
  const DrawPoint* found = style && geometry && m_clippedGeometry && *m_clippedGeometry == DRAW_GEOMETRY_PIECES
                               ? Draw_LinePoints(context, geometry, 1, &count)
                               : nullptr;
  // Unlike in the other outputs, missing clipped geometry gives 0 here, as do an unknown style, a
  // line of fewer than two points and an empty text. No error is reported. The code below relies
  // on the text having at least one character.
  if (!found || count < 2 || text.empty()) return 0;
  const std::vector<DrawPoint> points(found, found + count);  // the scratch buffer is reused below
  const ctxgdi::HDC dc = context->device->dc;
  ctxgdi::LOGFONTA logFont = deviceFontOf(*style, *context);
  std::vector<double> widths;
  double textWidth = 0;
  {
    // Characters are measured singly with the unturned font, since each is later placed on its
    // own. The block ends the font's selection before the turned fonts are selected.
    ScriptObject measuring(dc, ctxgdi::CreateFontIndirectA(&logFont));
    for (char16_t character : text) {
      ctxgdi::SIZE size{};
      ctxgdi::GetTextExtentPoint32W(dc, &character, 1, &size);
      widths.push_back(size.cx);
      textWidth += size.cx;
    }
  }
  double length = 0;
  for (std::int32_t i = 1; i < count; ++i)
    length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  const CurveLayout layout = curveLayoutOf(flags);
  const auto n = static_cast<double>(text.size());
  // Spacing is counted after each character, the last included: three characters of width 10 with
  // spacing 2 make a run of 36.
  const double run = textWidth + n * spacing;
  const double end = length - endMargin;
  double position = startMargin;
  double gap = spacing;
  if (layout == CurveLayout::Spread) {
    // Spreading ignores the spacing and shares out the free length. On a line of 100 with margins
    // of 5, three characters of width 10 get a gap of (100 - 30 - 10) / 2 = 30 and start at 5, 45
    // and 85. A single character has no gap, which avoids dividing by 0.
    gap = text.size() > 1 ? (length - textWidth - startMargin - endMargin) / (n - 1) : 0;
  } else if (layout == CurveLayout::Centred) {
    // A run of 36 on a line of 100 without margins starts at 32. If the text is so long that the
    // start would lie before the line, the start margin stays in force and the loop drops the
    // characters that no longer fit.
    const double start = startMargin + (length - run - startMargin - endMargin) / 2;
    if (start >= 0) position = start;
  } else if (layout == CurveLayout::AtEnd) {
    position = end - run;
  }
  // Bits 3 and 4 of the flags have the same places as in GDI's alignment: 8 gives bottom, 24
  // baseline and the rest top.
  const int vertical = (flags >> 3) & 3;
  const ctxgdi::UINT verticalAlign = vertical == 1   ? ctxgdi::TA_BOTTOM
                                     : vertical == 3 ? ctxgdi::TA_BASELINE
                                                     : ctxgdi::TA_TOP;
  // Spread characters are placed by their left edge, the others by their centre. This has to agree
  // with the distance computed in the loop, which adds half a width for all layouts but Spread.
  ctxgdi::SetTextAlign(dc, (layout == CurveLayout::Spread ? ctxgdi::TA_LEFT : ctxgdi::TA_CENTER) | verticalAlign);
  ctxgdi::SetBkMode(dc, ctxgdi::TRANSPARENT);
  ctxgdi::SetTextColor(dc, colour);
  ctxgdi::RECT clip{};
  ctxgdi::GetClipBox(dc, &clip);
  // Turns lie between 0 and 359, so -1 matches none and the first character always gets its font.
  int angle = -1;
  std::unique_ptr<ScriptObject> turned;
  for (std::size_t i = 0;; ++i) {
    // For the repeated layout i runs on and k starts again at the first character, so that only
    // the length of the line ends the loop.
    const std::size_t k = i % text.size();
    if (layout != CurveLayout::Repeated && i == text.size()) break;
    const double width = widths[k];
    // The half pixel absorbs rounding in the summed positions, which could otherwise cut off a
    // last character that just fits.
    if (layout != CurveLayout::Spread && position + width > end + 0.5) break;
    const double at = layout == CurveLayout::Spread ? position : position + width / 2;
    const CurveStation station = stationAt(points.data(), count, at);
    // The station's direction runs clockwise, GDI's escapement counterclockwise and in tenths of a
    // degree. A segment going straight down has direction 90, which gives a turn of 270 and an
    // escapement of 2700.
    const int turn = (360 - static_cast<int>(std::lround(station.direction))) % 360;
    if (turn != angle) {
      angle = turn;
      logFont.lfEscapement = logFont.lfOrientation = angle * 10;
      // The old font must go before the new one is made. Assigning over it would destroy it after
      // the new font was selected, and its destructor would put the former font back in place of
      // the new one.
      turned.reset();
      turned = std::make_unique<ScriptObject>(dc, ctxgdi::CreateFontIndirectA(&logFont));
    }
    // Characters well outside the clip box are not sent to GDI. Three widths of margin leave room
    // for turned glyphs that reach into it from outside, and the position advances either way.
    const double margin = 3 * width;
    if (station.x >= clip.left - margin && station.x <= clip.right + margin && station.y >= clip.top - margin &&
        station.y <= clip.bottom + margin)
      ctxgdi::TextOutW(dc, Draw_Round(station.x), Draw_Round(station.y), &text[k], 1);
    position += width + (layout == CurveLayout::Spread ? gap : spacing);
    if (width + spacing <= 0 && layout == CurveLayout::Repeated) break;  // would never reach the end
  }
  return 1;
}

int CtxProc::MarkerLineOut(const char* label, std::int32_t first, std::int32_t step) {
  DrawContext* context = DrawingContext();
  if (!context) return 0;
  if (!m_clippedGeometry) return 1;
  if (!ClippedLinesOrArea("MarkerLineOut")) return 0;
  int result = 0;
  std::vector<DrawPoint> run;
  // Hands one run to MarkerLine() as a flat script array, so (1,2) and (3,4) become 1, 2, 3, 4.
  // The array is freed right after the call. Runs of fewer than two points are discarded, and the
  // run is emptied in both cases, ready for the next piece.
  const auto markRun = [&] {
    if (run.size() >= 2) {
      const int array = NewArray();
      for (const DrawPoint& point : run) {
        kwxVariant value;
        value.InitInt(point.x);
        ArrayAppend(array, value);
        value.InitInt(point.y);
        ArrayAppend(array, value);
      }
      // One marked run is enough for a result of 1. Each run gets the same first and step, so the
      // marking does not carry on from one run to the next.
      if (MarkerLine(label, first, step, array) == 1) result = 1;
      ArFree(array);
    }
    run.clear();
  };
  // Runs of joining pieces; a shared outline its owner draws breaks a run,
  // and a piece without points is passed over.
  for (const ClipPiece* clip = context->chart->geometry.head; clip; clip = clip->next) {
    if (Draw_OutlineLeftToOwner(context, clip, m_currentFeature - 1)) {
      markRun();
    } else if (!Draw_JoinRun(&run, *clip)) {
      // The piece does not join the run, so the run is finished and the same piece is offered
      // again as the start of a new one.
      markRun();
      Draw_JoinRun(&run, *clip);
    }
  }
  // The loop marks a run only when something breaks it, so the last one is still pending here.
  markRun();
  return result;
}

// --- The built-ins
// ---------------------------------------------------------------------------------

int CtxProc::RunDrawPoint() {
  // Arguments come off the stack last one first. Those already popped are held in locals and a
  // single PopInt() stays inside the call, because C++ does not fix the order in which arguments
  // are evaluated.
  const std::int32_t angle = PopInt();
  const auto colour = static_cast<std::uint32_t>(PopInt());
  DrawPointSymbol(PopInt(), colour, angle);
  // The styled point, line and area built-ins give the script 0 whatever happened, while the other
  // built-ins push the result of their method.
  PushInt(0);
  return 0;
}

int CtxProc::RunDrawLine() {
  const std::int32_t second = PopInt();
  const std::int32_t first = PopInt();
  DrawLine(static_cast<std::uint32_t>(PopInt()), first, second);
  PushInt(0);
  return 0;
}

int CtxProc::RunDrawArea() {
  const std::int32_t mode = PopInt();
  const std::int32_t sub = PopInt();
  const std::int32_t value = PopInt();
  DrawArea(static_cast<std::uint32_t>(PopInt()), value, sub, mode);
  PushInt(0);
  return 0;
}

int CtxProc::RunDrawDepth() {
  PushInt(DrawDepth(PopInt()));
  return 0;
}

int CtxProc::RunDrawString() {
  const std::int32_t font = PopInt();
  const auto colour = static_cast<std::uint32_t>(PopInt());
  const std::int32_t flags = PopInt();
  const std::int32_t dy = PopInt();
  const std::int32_t dx = PopInt();
  // The text is the script's first argument and therefore the last to be popped.
  const std::string text = PopText();
  PushInt(DrawString(text.c_str(), dx, dy, flags, colour, font));
  return 0;
}

int CtxProc::RunGetFont() {
  const std::int32_t flags = PopInt();
  const std::int32_t width = PopInt();
  const std::int32_t height = PopInt();
  const std::string face = PopText();
  PushInt(GetFont(face.c_str(), height, width, flags));
  return 0;
}

int CtxProc::RunPointOut() {
  const std::int32_t font = PopInt();
  const std::int32_t dy = PopInt();
  const std::int32_t dx = PopInt();
  const std::int32_t angle = PopInt();
  const auto colour = static_cast<std::uint32_t>(PopInt());
  PushInt(PointOut(PopInt(), colour, angle, dx, dy, font));
  return 0;
}

int CtxProc::RunLineOut3() {
  const std::int32_t width = PopInt();
  const auto colour = static_cast<std::uint32_t>(PopInt());
  PushInt(LineOut(PopInt(), colour, width));
  return 0;
}

int CtxProc::RunLineOut4() {
  const std::int32_t font = PopInt();
  const std::int32_t width = PopInt();
  const auto colour = static_cast<std::uint32_t>(PopInt());
  // The popped view is copied into a string of its own, so the characters no longer depend on the
  // script's storage while the output runs.
  const std::u16string style(PopStringView());
  PushInt(LineOutText(style, colour, width, font));
  return 0;
}

int CtxProc::RunAreaOut() {
  const std::int32_t font = PopInt();
  const std::int32_t flags = PopInt();
  const auto colour = static_cast<std::uint32_t>(PopInt());
  PushInt(AreaOut(PopInt(), colour, flags, font));
  return 0;
}

int CtxProc::RunStringOut() {
  const std::int32_t font = PopInt();
  const std::int32_t align = PopInt();
  const auto colour = static_cast<std::uint32_t>(PopInt());
  const std::int32_t dy = PopInt();
  const std::int32_t dx = PopInt();
  const std::u16string text(PopStringView());
  PushInt(StringOut(text, dx, dy, colour, align, font));
  return 0;
}

int CtxProc::RunCurveOut() {
  const std::int32_t font = PopInt();
  const std::int32_t endMargin = PopInt();
  const std::int32_t startMargin = PopInt();
  const std::int32_t spacing = PopInt();
  const std::int32_t flags = PopInt();
  const auto colour = static_cast<std::uint32_t>(PopInt());
  // As in the other text built-ins, the view is copied before drawing begins.
  const std::u16string text(PopStringView());
  PushInt(CurveOut(text, colour, flags, spacing, startMargin, endMargin, font));
  return 0;
}

int CtxProc::RunMarkerLineOut() {
  const std::int32_t step = PopInt();
  const std::int32_t first = PopInt();
  const std::string label = PopText();
  PushInt(MarkerLineOut(label.c_str(), first, step));
  return 0;
}
