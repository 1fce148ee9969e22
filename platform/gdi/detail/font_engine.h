#pragma once
// Logical fonts made into raw fonts and laid-out glyphs. Each thread keeps
// its own resolved fonts (Qt's font engines are not shared between threads),
// keyed by the description without its angles; adding or removing font files
// or symbol faces makes every thread resolve afresh.

#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace platform::gdi::detail {

// Faces the drawing code names from the original platform, and the
// metric-compatible faces that stand in for them.
inline constexpr std::pair<std::string_view, std::string_view> kSystemFaceStandIns[] = {
    {"Arial", "Liberation Sans"},         {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},   {"MS Sans Serif", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"}};

struct ResolvedFont {
  QRawFont raw;  // invalid when no face at all could be found
  bool symbol = false;
  TEXTMETRIC metrics;  // rounded pixels
  // Glyph and design advance of each character laid out so far (one
  // thread's font, like the raw font): asking the face again loads the glyph.
  struct CharacterGlyph {
    quint32 glyph = 0;
    qreal advance = 0;
  };
  mutable std::unordered_map<char16_t, CharacterGlyph> characterGlyphs;
  // The ink box of a glyph's outline under the transform it was last asked
  // with: measuring a face asks for every glyph, and faces are measured at
  // the same size for every height.
  struct GlyphInk {
    QTransform transform;
    QRectF box;
    bool empty = true;
  };
  mutable std::unordered_map<quint32, GlyphInk> glyphInks;
};

// The font of a description, resolved for the calling thread.
const ResolvedFont& resolveFont(const LOGFONTA& logFont);
// The font selected into a context; null for a context without font.
const ResolvedFont* selectedFont(HDC dc);
// The escapement of the selected font in degrees, counter-clockwise.
double selectedEscapementDegrees(HDC dc);
// Makes every thread resolve its fonts again.
void fontsChanged();
// Counts the changes of fonts: what was looked up under another count is stale.
std::uint64_t fontGeneration();

// Single-byte text as characters: byte for byte in symbol faces, else through the ANSI page.
std::u16string charactersOfBytes(std::string_view bytes, bool symbolFace);

// A line of text as glyphs along the baseline from x = 0, one per character
// (code point), without kerning or shaping. Glyph 0 stands for a character
// the face lacks: it advances but is not drawn.
struct GlyphLine {
  QList<quint32> glyphs;
  QList<QPointF> positions;  // origins on the baseline
  QList<qreal> advances;
  qreal width = 0;
};
GlyphLine layoutLine(const ResolvedFont& font, std::u16string_view text);
// Adds extra units after every character (the context's character extra).
void spreadCharacters(GlyphLine& line, int extra);
// Shares extra units among the breaks (blanks) of a line laid out from text,
// the first breaks taking one more unit while a remainder is left (the
// justification of SetTextJustification).
void spreadBreaks(GlyphLine& line, std::u16string_view text, int extra, int breaks);
// The drawable glyphs of a line, shifted by an origin.
QGlyphRun glyphRunOf(const ResolvedFont& font, const GlyphLine& line, QPointF origin);

}  // namespace platform::gdi::detail
