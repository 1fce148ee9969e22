// Character placement through the text layout of the toolkit (HarfBuzz
// shaping and bidirectional reordering): the characters of a text in display
// order and the glyphs they become.

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "platform/gdi/detail/font_engine.h"
#include "platform/gdi/text.h"

namespace platform::gdi {

namespace {

constexpr qreal kUnboundedLineWidth = 1.0e7;

struct PlacedGlyph {
  qreal x = 0;
  qreal advance = 0;
  quint32 glyph = 0;
};

// The glyphs of a laid-out line from left to right.
std::vector<PlacedGlyph> glyphsLeftToRight(const QTextLine& line) {
  std::vector<PlacedGlyph> placed;
  for (const QGlyphRun& run : line.glyphRuns()) {
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
      placed.push_back(PlacedGlyph{positions[i].x(), i < advances.size() ? advances[i].x() : 0, glyphs[i]});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const PlacedGlyph& a, const PlacedGlyph& b) { return a.x < b.x; });
  return placed;
}

// The glyph whose cell holds x, else the nearest one.
std::size_t glyphAt(const std::vector<PlacedGlyph>& glyphs, qreal x) {
  std::size_t best = 0;
  qreal distance = 1e300;
  for (std::size_t j = 0; j < glyphs.size(); ++j) {
    if (x >= glyphs[j].x && x < glyphs[j].x + glyphs[j].advance) return j;
    const qreal d = std::fabs(glyphs[j].x + glyphs[j].advance / 2 - x);
    if (d < distance) {
      distance = d;
      best = j;
    }
  }
  return best;
}

}  // namespace

std::uint32_t GetCharacterPlacementW(HDC dc, const char16_t* text, int count, int, GCP_RESULTSW* results,
                                     std::uint32_t flags) {
  const detail::ResolvedFont* font = detail::selectedFont(dc);
  if (!font || !font->raw.isValid() || !text || count <= 0 || !results) return 0;
  QFont qfont(font->raw.familyName());
  qfont.setStyleName(font->raw.styleName());
  qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font->raw.pixelSize()))));
  QTextLayout layout(QString::fromUtf16(text, count), qfont);
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) return 0;
  line.setLineWidth(kUnboundedLineWidth);
  layout.endLayout();
  // Each character at the middle of its cursor span: display order by x.
  std::vector<qreal> middles(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) middles[i] = (line.cursorToX(i) + line.cursorToX(i + 1)) / 2;
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  if (flags & GCP_REORDER)
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return middles[a] < middles[b]; });
  if (results->lpOutString) {
    for (int k = 0; k < count; ++k) results->lpOutString[k] = text[order[k]];
  }
  if (flags & GCP_LIGATE) {
    const std::vector<PlacedGlyph> glyphs = glyphsLeftToRight(line);
    const UINT room = results->nGlyphs;
    results->nGlyphs = static_cast<UINT>(glyphs.size());
    if (results->lpGlyphs) {
      for (std::size_t j = 0; j < glyphs.size() && j < room; ++j)
        results->lpGlyphs[j] = static_cast<std::uint16_t>(glyphs[j].glyph);
    }
    if (results->lpOrder && !glyphs.empty()) {
      for (int k = 0; k < count; ++k) results->lpOrder[k] = static_cast<UINT>(glyphAt(glyphs, middles[order[k]]));
    }
  }
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(line.naturalTextWidth())));
}

}  // namespace platform::gdi
