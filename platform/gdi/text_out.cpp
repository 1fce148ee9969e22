#include <QPainter>
#include <QTransform>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/gdi/detail/device_context_impl.h"
#include "platform/gdi/detail/font_engine.h"
#include "platform/gdi/detail/object_table.h"
#include "platform/gdi/detail/text_drawing.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/text.h"

namespace platform::gdi {

namespace detail {

void drawTextLine(HDC dc, QPointF devicePoint, const ResolvedFont& font, const GlyphLine& line, UINT align,
                  double angleDegrees) {
  QPainter* painter = dc->painter();
  if (!painter || !font.raw.isValid()) return;
  const TEXTMETRIC& tm = font.metrics;
  const UINT horizontal = align & TA_CENTER;
  const UINT vertical = align & TA_BASELINE;
  const qreal left = horizontal == TA_CENTER ? -line.width / 2 : horizontal == TA_RIGHT ? -line.width : 0.0;
  const qreal baseline = vertical == TA_BASELINE ? 0.0 : vertical == TA_BOTTOM ? -tm.tmDescent : tm.tmAscent;
  // What is changed here is put back by hand: saving and restoring the whole
  // painter state costs more than drawing a short run.
  const QPainter::CompositionMode previousComposition = painter->compositionMode();
  const QTransform previousTransform = painter->transform();
  const QPen previousPen = painter->pen();
  const Qt::BGMode previousBackgroundMode = painter->backgroundMode();
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  QTransform frame;
  frame.translate(devicePoint.x(), devicePoint.y());
  frame.rotate(-angleDegrees);
  painter->setTransform(frame);
  const DcState& state = dc->state();
  if (state.backgroundMode == OPAQUE) {
    painter->fillRect(QRectF(left, baseline - tm.tmAscent, line.width, tm.tmHeight),
                      resolveColour(state.backgroundColour, state.palette));
  }
  painter->setPen(resolveColour(state.textColour, state.palette));
  // The background is filled above; a painter left in opaque mode by a shape
  // places small (cached) glyph runs without the painter's translation.
  painter->setBackgroundMode(Qt::TransparentMode);
  painter->drawGlyphRun(QPointF(0, 0), glyphRunOf(font, line, QPointF(left, baseline)));
  painter->setBackgroundMode(previousBackgroundMode);
  painter->setPen(previousPen);
  painter->setTransform(previousTransform);
  painter->setCompositionMode(previousComposition);
}

}  // namespace detail

namespace {

std::u16string_view wideTextOf(const char16_t* text, int length) {
  if (!text) return {};
  if (length == -1) return std::u16string_view(text);
  return std::u16string_view(text, static_cast<std::size_t>(std::max(length, 0)));
}

std::string_view bytesOf(const char* text, int length) {
  if (!text) return {};
  if (length == -1) return std::string_view(text);
  return std::string_view(text, static_cast<std::size_t>(std::max(length, 0)));
}

bool selectedFaceIsSymbol(HDC dc) {
  const detail::ResolvedFont* font = detail::selectedFont(dc);
  return font && font->symbol;
}

bool outputText(HDC dc, std::string_view callName, int x, int y, std::u16string_view text) {
  if (dc->observer) {
    const POINT at[1] = {{x, y}};
    dc->observer->onPrimitive(dc, PrimitiveCall{callName, at, {}, text});
  }
  const detail::ResolvedFont* font = detail::selectedFont(dc);
  if (!font || text.empty()) return true;
  detail::GlyphLine line = detail::layoutLine(*font, text);
  detail::spreadCharacters(line, dc->state().characterExtra);
  detail::spreadBreaks(line, text, dc->state().justifyExtra, dc->state().justifyBreaks);
  detail::drawTextLine(dc, QPointF(static_cast<double>(dc->deviceX(x)), static_cast<double>(dc->deviceY(y))),
                       *font, line, dc->state().textAlign, detail::selectedEscapementDegrees(dc));
  return true;
}

bool measureText(HDC dc, std::u16string_view text, SIZE* size) {
  const detail::ResolvedFont* font = detail::selectedFont(dc);
  if (!font || !size) return false;
  detail::GlyphLine line = detail::layoutLine(*font, text);
  detail::spreadCharacters(line, dc->state().characterExtra);
  detail::spreadBreaks(line, text, dc->state().justifyExtra, dc->state().justifyBreaks);
  size->cx = static_cast<std::int32_t>(std::lround(line.width));
  size->cy = font->metrics.tmHeight;
  return true;
}

// The text of one character code: single-byte codes as TextOutA reads them.
std::u16string characterOfCode(UINT code, bool singleByte, bool symbolFace) {
  if (singleByte) {
    const char byte = static_cast<char>(code & 0xFF);
    return detail::charactersOfBytes(std::string_view(&byte, 1), symbolFace);
  }
  if (code >= 0x10000) {
    const UINT v = code - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
  }
  return std::u16string(1, static_cast<char16_t>(code));
}

bool charWidths(HDC dc, UINT first, UINT last, int* widths, bool singleByte) {
  const detail::ResolvedFont* font = detail::selectedFont(dc);
  if (!font || !widths || last < first || last > (singleByte ? 0xFFu : 0x10FFFFu)) return false;
  for (UINT code = first; code <= last; ++code) {
    const detail::GlyphLine line = detail::layoutLine(*font, characterOfCode(code, singleByte, font->symbol));
    widths[code - first] = static_cast<int>(std::lround(line.width));
  }
  return true;
}

}  // namespace

bool TextOutA(HDC dc, int x, int y, const char* text, int length) {
  if (!dc || (!text && length != 0) || length < -1) return false;
  return outputText(dc, "TextOutA", x, y, detail::charactersOfBytes(bytesOf(text, length), selectedFaceIsSymbol(dc)));
}

bool TextOutW(HDC dc, int x, int y, const char16_t* text, int length) {
  if (!dc || (!text && length != 0) || length < -1) return false;
  return outputText(dc, "TextOutW", x, y, wideTextOf(text, length));
}

bool GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size) {
  if (!dc || (!text && length != 0) || length < -1) return false;
  return measureText(dc, detail::charactersOfBytes(bytesOf(text, length), selectedFaceIsSymbol(dc)), size);
}

bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int length, SIZE* size) {
  if (!dc || (!text && length != 0) || length < -1) return false;
  return measureText(dc, wideTextOf(text, length), size);
}

bool GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
  const detail::ResolvedFont* font = detail::selectedFont(dc);
  if (!font || !metrics || !font->raw.isValid()) return false;
  *metrics = font->metrics;
  return true;
}

bool GetCharWidth32A(HDC dc, UINT first, UINT last, int* widths) { return charWidths(dc, first, last, widths, true); }
bool GetCharWidth32W(HDC dc, UINT first, UINT last, int* widths) { return charWidths(dc, first, last, widths, false); }

int SetTextCharacterExtra(HDC dc, int extra) {
  if (!dc) return static_cast<int>(0x80000000);
  const int previous = dc->state().characterExtra;
  dc->state().characterExtra = extra;
  return previous;
}

bool SetTextJustification(HDC dc, int extra, int breaks) {
  if (!dc) return false;
  dc->state().justifyExtra = breaks == 0 ? 0 : extra;
  dc->state().justifyBreaks = breaks;
  return true;
}

int GetTextCharacterExtra(HDC dc) { return dc ? dc->state().characterExtra : static_cast<int>(0x80000000); }

UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRIC* out) {
  const detail::ResolvedFont* font = detail::selectedFont(dc);
  if (!font || !font->raw.isValid()) return 0;
  if (font->raw.fontTable("glyf").isEmpty() && font->raw.fontTable("CFF ").isEmpty()) return 0;
  if (out) {
    if (size < sizeof(OUTLINETEXTMETRIC)) return 0;
    out->otmTextMetrics = font->metrics;
    out->otmEMSquare = static_cast<std::uint32_t>(font->raw.unitsPerEm());
    out->otmAscent = font->metrics.tmAscent;
    out->otmDescent = -font->metrics.tmDescent;
  }
  return static_cast<UINT>(sizeof(OUTLINETEXTMETRIC));
}

}  // namespace platform::gdi
