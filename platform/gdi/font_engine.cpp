/*
 * Turns a LOGFONTA into a Qt raw font with its metrics, and turns text into positioned glyphs.
 * resolveFont keeps the fonts it makes in a cache per thread, and selectedFont puts a one-entry
 * shortcut in front of it. Both compare a process-wide generation number, so fontsChanged makes
 * old results stale without touching other threads. For text, layoutLine comes first, then
 * spreadCharacters or spreadBreaks may widen the line, and glyphRunOf makes it ready to draw.
 */
#include "platform/gdi/detail/font_engine.h"

#include <QFont>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/detail/device_context_impl.h"
#include "platform/gdi/detail/object_table.h"
#include "platform/gdi/fonts.h"
#include "platform/win/codepage.h"

namespace platform::gdi::detail {

namespace {

// Starts at 1 while the caches start at 0, so a thread's first lookup counts as a change and
// clears an empty map.
std::atomic<std::uint64_t> g_fontGeneration{1};

// An em of this many pixels stands in for a height of 0.
constexpr int kDefaultEmPixels = 12;

// Qt's substitution table belongs to the whole process, and whichever thread resolves a font first
// fills it.
void insertFaceSubstitutions() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const auto& [system, standIn] : kSystemFaceStandIns)
      QFont::insertSubstitution(QString::fromLatin1(system.data(), static_cast<qsizetype>(system.size())),
                                QString::fromLatin1(standIn.data(), static_cast<qsizetype>(standIn.size())));
  });
}

QFont queryFont(const LOGFONTA& logFont, int pixelSize) {
  insertFaceSubstitutions();
  QFont font(QString::fromLatin1(faceNameOf(logFont).c_str()));
  font.setPixelSize(std::max(1, pixelSize));
  // An unspecified weight becomes normal; others are held to 1 to 1000, the range Qt accepts.
  const int weight = logFont.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp(logFont.lfWeight, 1, 1000);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(logFont.lfItalic != 0);
  font.setHintingPreference(QFont::PreferNoHinting);
  // Kerning would make an advance depend on the neighbouring character, while layoutLine gives
  // each character a fixed one.
  font.setKerning(false);
  return font;
}

// First and last character code of a face from its OS/2 table (big-endian
// u16 at offsets 64 and 66); 32 and 255 when the table is missing.
std::pair<std::uint32_t, std::uint32_t> characterRangeOf(const QRawFont& raw) {
  const QByteArray os2 = raw.fontTable("OS/2");
  if (os2.size() < 68) return {32, 255};
  auto u16be = [&os2](int offset) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(os2[offset]) << 8 |
                                      static_cast<std::uint8_t>(os2[offset + 1]));
  };
  return {u16be(64), u16be(66)};
}

std::unique_ptr<ResolvedFont> makeResolvedFont(const LOGFONTA& logFont) {
  auto resolved = std::make_unique<ResolvedFont>();
  resolved->symbol = isSymbolFace(faceNameOf(logFont));
  // The face at a reference size first: a cell height needs its ascent and
  // descent in design proportions.
  constexpr int kReferencePixels = 256;
  QRawFont raw = QRawFont::fromFont(queryFont(logFont, kReferencePixels));
  // The result then carries an invalid raw font and is cached like any other, so users have to
  // test raw.isValid().
  if (!raw.isValid()) return resolved;
  double emPixels = kDefaultEmPixels;
  if (logFont.lfHeight < 0) {
    emPixels = -static_cast<double>(logFont.lfHeight);
  } else if (logFont.lfHeight > 0) {
    // A negative height is the em size itself, a positive one the cell height. If ascent and
    // descent are 240 and 80 at 256 pixels, a cell is 1.25 em, so height 24 gives 19.2, rounded to
    // 19 below.
    const double cellPerEm = (raw.ascent() + raw.descent()) / raw.pixelSize();
    emPixels = cellPerEm > 0 ? logFont.lfHeight / cellPerEm : logFont.lfHeight;
  }
  raw.setPixelSize(std::max(1.0, std::round(emPixels)));
  resolved->raw = raw;
  TEXTMETRIC& tm = resolved->metrics;
  tm.tmAscent = static_cast<std::int32_t>(std::lround(raw.ascent()));
  tm.tmDescent = static_cast<std::int32_t>(std::lround(raw.descent()));
  // Adds the rounded parts instead of rounding the sum, so ascent and descent always make up the
  // height exactly.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max(0, tm.tmHeight - static_cast<std::int32_t>(std::lround(raw.pixelSize())));
  tm.tmExternalLeading = static_cast<std::int32_t>(std::lround(raw.leading()));
  tm.tmAveCharWidth = static_cast<std::int32_t>(std::lround(raw.averageCharWidth()));
  tm.tmMaxCharWidth = static_cast<std::int32_t>(std::lround(raw.maxCharWidth()));
  // Weight, style flags, pitch and character set repeat the request; they are not read from the
  // face that was found.
  tm.tmWeight = logFont.lfWeight == FW_DONTCARE ? FW_NORMAL : logFont.lfWeight;
  tm.tmItalic = logFont.lfItalic;
  tm.tmUnderlined = logFont.lfUnderline;
  tm.tmStruckOut = logFont.lfStrikeOut;
  tm.tmPitchAndFamily = logFont.lfPitchAndFamily;
  tm.tmCharSet = logFont.lfCharSet;
  const auto [first, last] = characterRangeOf(raw);
  tm.tmFirstChar = first;
  tm.tmLastChar = last;
  return resolved;
}

// The angles do not change the glyphs, so fonts differing only in them share one.
std::string cacheKeyOf(const LOGFONTA& logFont) {
  LOGFONTA key = logFont;
  key.lfEscapement = 0;
  key.lfOrientation = 0;
  std::string bytes(sizeof key, '\0');
  // All bytes count, including those after the end of the face name. A difference there costs a
  // second entry, never a wrong font.
  std::memcpy(bytes.data(), &key, sizeof key);
  return bytes;
}

// One per thread, so no lock is needed. The fonts must stay on their thread as well:
// characterGlyphOf adds to a font's glyph table even through a const reference.
struct ThreadFontCache {
  std::uint64_t generation = 0;
  std::unordered_map<std::string, std::unique_ptr<ResolvedFont>> fonts;
};

}  // namespace

const ResolvedFont& resolveFont(const LOGFONTA& logFont) {
  thread_local ThreadFontCache cache;
  const std::uint64_t generation = g_fontGeneration.load();
  // Clearing destroys the fonts, so a reference from an earlier call must not be kept across a
  // change of fonts.
  if (cache.generation != generation) {
    cache.fonts.clear();
    cache.generation = generation;
  }
  auto& slot = cache.fonts[cacheKeyOf(logFont)];
  if (!slot) slot = makeResolvedFont(logFont);
  return *slot;
}

const ResolvedFont* selectedFont(HDC dc) {
  const auto* font = dc ? findFont(dc->state().font) : nullptr;
  if (!font) return nullptr;
  // Text calls ask for the selected font several times each: the last
  // answer stands while the object and the fonts of the process are the same
  // (the thread's resolved fonts live until the fonts change).
  struct LastSelected {
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
    const ResolvedFont* resolved = nullptr;
  };
  thread_local LastSelected last;
  // Read before resolving: if the fonts change in between, the older number is stored and the next
  // call resolves again.
  const std::uint64_t generation = g_fontGeneration.load();
  if (last.resolved && last.serial == font->serial && last.generation == generation) return last.resolved;
  const ResolvedFont* resolved = &resolveFont(font->logFont);
  last = LastSelected{font->serial, generation, resolved};
  return resolved;
}

// The angle is kept in tenths of a degree, so 900 gives 90. It is read from the font object
// because cached fonts ignore it.
double selectedEscapementDegrees(HDC dc) {
  const auto* font = dc ? findFont(dc->state().font) : nullptr;
  return font ? font->logFont.lfEscapement / 10.0 : 0.0;
}

// Only moves the number on; each thread drops its own fonts at its next resolveFont call.
void fontsChanged() { ++g_fontGeneration; }

std::uint64_t fontGeneration() { return g_fontGeneration.load(); }

std::u16string charactersOfBytes(std::string_view bytes, bool symbolFace) {
  if (!symbolFace) return platform::win::toUtf16(bytes, platform::win::ansiCodePage());
  std::u16string text;
  text.reserve(bytes.size());
  // Symbol faces take the byte itself as the character code. Going through unsigned char keeps
  // 0xB7 at U+00B7 where a signed char would give U+FFB7.
  for (char c : bytes) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return text;
}

namespace {

bool hasSurrogates(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
}

// Characters outside the basic plane take two code units for one glyph:
// such text is laid out by the face as a whole.
GlyphLine layoutWithFace(const ResolvedFont& font, std::u16string_view text) {
  GlyphLine line;
  const QString string = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  // A surrogate pair yields one glyph, so the line can hold fewer glyphs than the text has code
  // units.
  line.glyphs = font.raw.glyphIndexesForString(string);
  line.advances.reserve(line.glyphs.size());
  line.positions.reserve(line.glyphs.size());
  const QList<QPointF> advances = font.raw.advancesForGlyphIndexes(line.glyphs, QRawFont::UseDesignMetrics);
  qreal x = 0;
  for (qsizetype i = 0; i < line.glyphs.size(); ++i) {
    line.positions.append(QPointF(x, 0));
    const qreal advance = i < advances.size() ? advances[i].x() : 0;
    line.advances.append(advance);
    x += advance;
  }
  line.width = x;
  return line;
}

// The face maps each character on its own (no shaping), so a character's
// glyph and advance are the same in any text.
const ResolvedFont::CharacterGlyph& characterGlyphOf(const ResolvedFont& font, char16_t character) {
  const auto known = font.characterGlyphs.find(character);
  // Each character is laid out once per font; later lines reuse the stored glyph and advance.
  if (known != font.characterGlyphs.end()) return known->second;
  const GlyphLine single = layoutWithFace(font, std::u16string_view(&character, 1));
  ResolvedFont::CharacterGlyph entry;
  if (!single.glyphs.isEmpty()) entry = ResolvedFont::CharacterGlyph{single.glyphs[0], single.advances[0]};
  return font.characterGlyphs.emplace(character, entry).first->second;
}

}  // namespace

GlyphLine layoutLine(const ResolvedFont& font, std::u16string_view text) {
  if (!font.raw.isValid() || text.empty()) return GlyphLine();
  if (hasSurrogates(text)) return layoutWithFace(font, text);
  GlyphLine line;
  const auto count = static_cast<qsizetype>(text.size());
  line.glyphs.reserve(count);
  line.positions.reserve(count);
  line.advances.reserve(count);
  qreal x = 0;
  // Each glyph starts where the previous advance ended: advances 5, 7 and 4 give positions 0, 5
  // and 12 and a width of 16.
  for (const char16_t character : text) {
    const ResolvedFont::CharacterGlyph& entry = characterGlyphOf(font, character);
    line.glyphs.append(entry.glyph);
    line.positions.append(QPointF(x, 0));
    line.advances.append(entry.advance);
    x += entry.advance;
  }
  line.width = x;
  return line;
}

void spreadCharacters(GlyphLine& line, int extra) {
  if (extra == 0) return;
  for (qsizetype i = 0; i < line.glyphs.size(); ++i) {
    // The space follows every glyph, the last included: three glyphs with an extra of 2 move by 0,
    // 2 and 4, and the width grows by 6.
    line.positions[i].rx() += static_cast<qreal>(i) * extra;
    line.advances[i] += extra;
  }
  line.width += static_cast<qreal>(line.glyphs.size()) * extra;
}

void spreadBreaks(GlyphLine& line, std::u16string_view text, int extra, int breaks) {
  // Glyphs and characters are matched by index, so a line whose counts differ, as with surrogate
  // pairs, is left as it is.
  if (extra == 0 || breaks <= 0 || static_cast<std::size_t>(line.glyphs.size()) != text.size()) return;
  const int share = extra / breaks;
  int remainder = extra % breaks;
  qreal shift = 0;
  for (qsizetype i = 0; i < line.glyphs.size(); ++i) {
    line.positions[i].rx() += shift;
    if (text[static_cast<std::size_t>(i)] != u' ') continue;
    int add = share;
    // The first blanks take the remainder one unit at a time: 7 over 3 breaks adds 3, 2 and 2, and
    // −7 adds −3, −2 and −2.
    if (remainder != 0) {
      add += remainder > 0 ? 1 : -1;
      remainder += remainder > 0 ? -1 : 1;
    }
    line.advances[i] += add;
    // Added after the blank is placed, so the blank stays put and only what follows moves.
    shift += add;
  }
  line.width += shift;
}

QGlyphRun glyphRunOf(const ResolvedFont& font, const GlyphLine& line, QPointF origin) {
  QList<quint32> glyphs;
  QList<QPointF> positions;
  for (qsizetype i = 0; i < line.glyphs.size(); ++i) {
    // Glyph 0 stands for a character the face lacks. It is not drawn, but its advance remains as a
    // gap because positions were fixed during layout.
    if (line.glyphs[i] == 0) continue;
    glyphs.append(line.glyphs[i]);
    positions.append(line.positions[i] + origin);
  }
  QGlyphRun run;
  run.setRawFont(font.raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  // A raw font carries no underline or strike-out, so both come from the requested style kept in
  // the metrics.
  run.setUnderline(font.metrics.tmUnderlined != 0);
  run.setStrikeOut(font.metrics.tmStruckOut != 0);
  return run;
}

}  // namespace platform::gdi::detail
