/*
 * Draws text through GDI along a polyline, as a repeated pattern, inside an area, turned, or as an
 * area fill. Draw_TextAlongLine either puts a level line's text out in one call or takes a chord
 * of the polyline for each character and turns the font to it. The area layouts only compute
 * positions and pass them to a callback; the drawing variants supply one that ends in
 * Draw_TextWithEffects, where halo copies are added. Scoped objects hold a changed font and
 * alignment, so early returns put them back too.
 */
#include "presentation/draw/text_primitives.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "presentation/draw/clipping.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/line_geometry.h"

namespace gdi = platform::gdi;

namespace {

constexpr int kExtraWidthPerCharacter = 4;
constexpr int kMinimumCharacterSpacing = 3;
// Also keeps the pattern loop moving forward when gap and character width add up to zero or less.
constexpr int kMinimumPatternStep = 3;
// Applies only to text that is being cut; with the dots added the result has at most 128
// characters.
constexpr std::size_t kFitTextLimit = 125;
constexpr const char16_t kEllipsis[] = u"...";

// A font made for the routine and selected into the context; the previous
// font comes back and the made one goes at the end of the routine.
class RoutineFont {
 public:
  RoutineFont(gdi::HDC dc, const gdi::LOGFONTA& logFont) : m_dc(dc), m_logFont(logFont) { select(); }
  ~RoutineFont() {
    // The earlier font goes back first, because GDI fonts must not be deleted while selected into
    // a context.
    if (m_previous) gdi::SelectObject(m_dc, m_previous);
    if (m_font) gdi::DeleteObject(m_font);
  }
  RoutineFont(const RoutineFont&) = delete;
  RoutineFont& operator=(const RoutineFont&) = delete;

  // The font again at another angle (tenths of a degree).
  void turn(int escapement) {
    if (escapement == m_logFont.lfEscapement) return;
    // Both angles get the same value, so the characters turn together with their baseline.
    m_logFont.lfEscapement = m_logFont.lfOrientation = escapement;
    select();
  }

 private:
  // Makes the new font before giving up the old one, so a failed creation leaves the current font
  // selected and the routine can go on drawing.
  void select() {
    const gdi::HFONT made = gdi::CreateFontIndirectA(&m_logFont);
    if (!made) return;
    const gdi::HFONT replaced = gdi::SelectObject(m_dc, made);
    // Later calls replace a font made here, so only the first replaced font is worth keeping for
    // the destructor.
    if (!m_previous) m_previous = replaced;
    // The former font is no longer selected at this point and can be deleted.
    if (m_font) gdi::DeleteObject(m_font);
    m_font = made;
  }

  gdi::HDC m_dc;
  gdi::LOGFONTA m_logFont;
  gdi::HFONT m_font;
  gdi::HFONT m_previous;
};

// The text alignment for the routine's length, put back at its end.
class RoutineAlignment {
 public:
  RoutineAlignment(gdi::HDC dc, gdi::UINT align) : m_dc(dc), m_previous(gdi::SetTextAlign(dc, align)) {}
  ~RoutineAlignment() { gdi::SetTextAlign(m_dc, m_previous); }
  RoutineAlignment(const RoutineAlignment&) = delete;
  RoutineAlignment& operator=(const RoutineAlignment&) = delete;

 private:
  gdi::HDC m_dc;
  gdi::UINT m_previous;
};

int characterWidth(gdi::HDC dc, char16_t character) { return Draw_TextWidth(dc, &character, 1); }

int textLength(const char16_t* text) {
  int length = 0;
  while (text[length]) ++length;
  return length;
}

// Each switch covers one class of text: switchA those with a non-zero kindFlag, switchB those with
// zero. Both set means every text gets its copies.
bool copiesAll(const TextEffects* effects, int kindFlag) {
  return effects && ((effects->switchA && kindFlag) || (effects->switchB && !kindFlag));
}

void setEffectColour(const TextEffects& effects, std::uint32_t colour) {
  if (effects.context) Draw_SetTextColour(colour, effects.context);
}

// Where the area's edge lies on the row through the centre, walking from
// the centre towards `limit` in halving steps while the point stays inside.
int areaEdge(int centreX, int y, int limit, const DrawPoint* ring, std::int32_t count) {
  int x = centreX;
  // Integer halving stops a little short of the limit: from centre 100 towards 0 the steps are 50,
  // 25, 12, 6, 3 and 1, so the result is 3 at the least. When no probe lies inside, the centre
  // itself comes back.
  for (int step = (limit - centreX) / 2; step != 0; step /= 2)
    if (Draw_PointInPolyline(ring, count, {x + step, y}, nullptr)) x += step;
  return x;
}

// The characters that fit the line, with "..." when any were cut; empty
// when nothing should be drawn.
std::u16string fittedText(gdi::HDC dc, std::u16string text, std::int64_t lineLength, bool noShortening) {
  // Text that fits is returned whole, whatever its length and whatever noShortening says.
  if (Draw_TextWidth(dc, text.data(), static_cast<int>(text.size())) <= lineLength) return text;
  if (noShortening) return {};
  std::size_t keep = text.size();
  while (keep > 0 && Draw_TextWidth(dc, text.data(), static_cast<int>(keep)) > lineLength) --keep;
  // The dots take the place of three characters of the longest prefix that fits, so fewer than
  // three leave no room. With exactly three, only the dots remain.
  if (keep < 3) return {};
  keep = std::min(keep - 3, kFitTextLimit);
  return text.substr(0, keep) + kEllipsis;
}

}  // namespace

int Draw_TextWidth(gdi::HDC dc, const char16_t* text, int length) {
  gdi::SIZE size;
  // Missing or empty text and a failed measurement all count as width 0. Otherwise 10 characters
  // with an extent of 80 units give 80 + 4 * 10 = 120.
  if (!text || length <= 0 || !gdi::GetTextExtentPoint32W(dc, text, length, &size)) return 0;
  return size.cx + kExtraWidthPerCharacter * length;
}

bool Draw_TextWithEffects(gdi::HDC dc, int x, int y, const char16_t* text, int length, const TextEffects* effects,
                          int kindFlag) {
  // Without copies the text goes out at the plain position in the colour already selected; neither
  // offset 0 nor mainColour is applied.
  if (!copiesAll(effects, kindFlag) || effects->copyCount <= 1 || !effects->offsets)
    return gdi::TextOutW(dc, x, y, text, length);
  setEffectColour(*effects, effects->haloColour);
  bool drawn = false;
  // Counts down so that the main text, copy 0, is painted last and lies on top of its halo. With
  // copyCount 5, copies 4 to 1 take the halo colour and copy 0 the main one.
  for (int copy = effects->copyCount - 1; copy >= 0; --copy) {
    if (copy == 0) setEffectColour(*effects, effects->mainColour);
    drawn = gdi::TextOutW(dc, x + effects->offsets[copy].x, y + effects->offsets[copy].y, text, length);
  }
  return drawn;
}

int Draw_TextAlongLineSimple(gdi::HDC dc, const char16_t* text, int justification, int verticalAlignment,
                             const DrawPoint* points, std::int32_t count, const gdi::LOGFONTA* logFont) {
  return Draw_TextAlongLine(dc, text, justification, verticalAlignment, points, count, logFont, nullptr);
}

int Draw_TextAlongLine(gdi::HDC dc, const char16_t* text, int justification, int verticalAlignment,
                       const DrawPoint* points, std::int32_t count, const gdi::LOGFONTA* logFont,
                       const TextEffectsRef* effects) {
  if (!dc || !points || count <= 0 || !text || !logFont) return DRAW_ERR_BAD_ARGUMENT;
  // Starts level whatever angle the caller's font has, since the angle comes from the line; this
  // matches the escapement of 0 the character loop starts with.
  gdi::LOGFONTA upright = *logFont;
  upright.lfEscapement = upright.lfOrientation = 0;
  RoutineFont font(dc, upright);
  int baselineShift = 0;
  gdi::UINT vertical = gdi::TA_TOP;
  if (verticalAlignment == 0) {
    vertical = gdi::TA_BASELINE;
    // A third of the font height, 8 for a height of -24. Only the level one-piece output uses it,
    // and only when no vertical offset is given.
    baselineShift = std::abs(logFont->lfHeight) / 3;
  } else if (verticalAlignment == 2) {
    vertical = gdi::TA_BOTTOM;
  }
  const int across = effects ? effects->verticalOffset : 0;
  const TextEffects* halo = effects ? effects->effects : nullptr;
  const int kindFlag = effects ? effects->kindFlag : 0;
  std::u16string characters(text, static_cast<std::size_t>(textLength(text)));

  // A level line from left to right carries the text in one piece.
  if (count == 2 && points[0].y == points[1].y && points[0].x < points[1].x && justification != DRAW_JUSTIFY_FIT) {
    // The alignment flag and the x below must be chosen alike: the start goes with TA_LEFT, the
    // middle with TA_CENTER, and the end with TA_RIGHT. The text is not measured here, so one
    // longer than the line is still drawn whole.
    const gdi::UINT horizontal = justification == DRAW_JUSTIFY_START    ? gdi::TA_LEFT
                                 : justification == DRAW_JUSTIFY_CENTRE ? gdi::TA_CENTER
                                                                        : gdi::TA_RIGHT;
    const int x = justification == DRAW_JUSTIFY_START    ? points[0].x
                  : justification == DRAW_JUSTIFY_CENTRE ? (points[0].x + points[1].x) / 2
                                                         : points[1].x;
    const RoutineAlignment alignment(dc, horizontal | vertical);
    Draw_TextWithEffects(dc, x, points[0].y + (across ? across : baselineShift), characters.data(),
                         static_cast<int>(characters.size()), halo, kindFlag);
    return DRAW_OK;
  }

  // Centred because each character is placed at the middle of its chord.
  const RoutineAlignment alignment(dc, gdi::TA_CENTER | vertical);
  const DrawSegmentList segments(points, count);
  const std::int64_t lineLength = segments.totalLength();
  int width = Draw_TextWidth(dc, characters.data(), static_cast<int>(characters.size()));
  // Text wider than its line is fitted whatever justification was asked for, which means cutting
  // it, or drawing nothing when noShortening is set.
  if (lineLength < width) justification = DRAW_JUSTIFY_FIT;
  // A single character has no gaps to spread and cannot be cut to dots, so it is centred. If it is
  // wider than the line, its offset becomes negative.
  if (characters.size() == 1 && justification == DRAW_JUSTIFY_FIT) justification = DRAW_JUSTIFY_CENTRE;

  std::int64_t offset = 0;
  std::int64_t gap = 0;
  if (justification == DRAW_JUSTIFY_FIT) {
    characters = fittedText(dc, characters, lineLength, effects && effects->noShortening);
    // Nothing to draw is a normal outcome, not an error.
    if (characters.empty()) return DRAW_OK;
    width = Draw_TextWidth(dc, characters.data(), static_cast<int>(characters.size()));
    // Half the spare space per interval; the loop adds it twice. With length 200, width 100 and 5
    // characters it is 100 / 4 / 2 = 12, so each interval grows by 24 and 4 units are lost to
    // rounding.
    if (characters.size() > 1) gap = (lineLength - width) / static_cast<std::int64_t>(characters.size() - 1) / 2;
  } else if (justification == DRAW_JUSTIFY_END) {
    // For a line of 200 and a width of 120 the text starts at 80 here, and at 40 when centred.
    offset = lineLength - width;
  } else if (justification == DRAW_JUSTIFY_CENTRE) {
    offset = (lineLength - width) / 2;
  }

  int escapement = 0;
  for (const char16_t character : characters) {
    const int characterAdvance = characterWidth(dc, character);
    // The chord spans the stretch of line this character occupies, so its angle follows bends at
    // the character's own size.
    const DrawSegmentList::Chord chord = segments.chordAt(offset, characterAdvance);
    // Chord angles are in degrees, font angles in tenths. Making a font is skipped while
    // neighbouring characters share an angle.
    if (chord.angle * 10 != escapement) {
      escapement = chord.angle * 10;
      font.turn(escapement);
    }
    // Shifts at right angles to the chord: at angle 0 the whole offset goes into y, at 90 into x.
    const int x = chord.middle.x + static_cast<int>(across * Draw_Sin(chord.angle));
    const int y = chord.middle.y + static_cast<int>(across * Draw_Cos(chord.angle));
    Draw_TextWithEffects(dc, x, y, &character, 1, halo, kindFlag);
    offset += characterAdvance + (justification == DRAW_JUSTIFY_FIT ? 2 * gap : 0);
  }
  return DRAW_OK;
}

int Draw_PatternAlongLine(gdi::HDC dc, const gdi::LOGFONTA* logFont, const char* pattern, const DrawPoint* points,
                          std::int32_t count, gdi::COLORREF colour, int gap) {
  if (!dc || !logFont || !pattern || !*pattern || !points || count <= 0) return DRAW_ERR_BAD_ARGUMENT;
  // The inner block ends before the colour is put back, so font and alignment are restored first.
  const gdi::COLORREF previousColour = gdi::SetTextColor(dc, colour);
  {
    gdi::LOGFONTA upright = *logFont;
    upright.lfEscapement = upright.lfOrientation = 0;
    RoutineFont font(dc, upright);
    const RoutineAlignment alignment(dc, gdi::TA_BASELINE | gdi::TA_CENTER);
    const DrawSegmentList segments(points, count);
    const std::size_t patternLength = std::char_traits<char>::length(pattern);
    int escapement = 0;
    std::size_t next = 0;
    for (std::int64_t at = 0;;) {
      gdi::SIZE size;
      const int characterWidthUnits = gdi::GetTextExtentPoint32A(dc, pattern + next, 1, &size) ? size.cx : 0;
      const std::int64_t step = std::max(gap + characterWidthUnits, kMinimumPatternStep);
      // Lets the last character overrun the line's end by up to 3 units. With gap 2 and character
      // width 8 the step is 10, so a line of 25 gets characters at 0 and 10; at 20 only 5 remain,
      // less than 7, and the loop stops.
      if (segments.totalLength() - at < step - kMinimumPatternStep) break;
      const DrawSegmentList::Chord chord = segments.chordAt(at, step / 2 + 1);
      if (chord.angle * 10 != escapement) {
        escapement = chord.angle * 10;
        font.turn(escapement);
      }
      gdi::TextOutA(dc, chord.middle.x, chord.middle.y, pattern + next, 1);
      at += step;
      // Wraps to the pattern's start, so the characters repeat in order until the line is used up.
      next = (next + 1) % patternLength;
    }
  }
  gdi::SetTextColor(dc, previousColour);
  return DRAW_OK;
}

int Draw_LayOutInArea(gdi::HDC dc, const char16_t* text, int length, int centreX, int centreY, const DrawPoint* ring,
                      std::int32_t count, DrawTextPlaced placed, void* user) {
  if (!dc || !text || length <= 0 || !ring || count <= 0 || !placed) return DRAW_ERR_BAD_ARGUMENT;
  // The search runs only between 0 and twice centreX, so parts of the area beyond that range do
  // not widen the text.
  const int left = areaEdge(centreX, centreY, 0, ring, count);
  const int right = areaEdge(centreX, centreY, 2 * centreX, ring, count);
  const int spacing = (right - left) / length;
  if (spacing < kMinimumCharacterSpacing) return -1;
  // Positions start at the left edge and leave the last interval free: edges 100 and 160 with 5
  // characters give spacing 12 and x from 100 to 148.
  for (int i = 0; i < length; ++i) placed(user, left + i * spacing, centreY, text + i, 1);
  return DRAW_OK;
}

int Draw_LayOutInAreaWrapped(gdi::HDC dc, const char16_t* text, int length, int centreX, int centreY,
                             const DrawPoint* ring, std::int32_t count, DrawTextPlaced placed, void* user) {
  if (!dc || !text || length <= 0 || !ring || count <= 0 || !placed) return DRAW_ERR_BAD_ARGUMENT;
  // Measured once, on the row through the centre; lines placed further down use the same width
  // even where the area is narrower.
  const int available = areaEdge(centreX, centreY, 2 * centreX, ring, count) - areaEdge(centreX, centreY, 0, ring, count);
  gdi::TEXTMETRIC metrics;
  const int lineHeight = gdi::GetTextMetrics(dc, &metrics) ? metrics.tmHeight : 0;
  std::u16string rest(text, static_cast<std::size_t>(length));
  int y = centreY;
  while (!rest.empty()) {
    std::size_t take = rest.size();
    if (Draw_TextWidth(dc, rest.data(), static_cast<int>(rest.size())) > available) {
      // Words up to the last blank that still fits; a first word wider than
      // the area goes whole.
      std::size_t blank = rest.find(u' ');
      // The first blank is taken without measuring, later ones only while the text before them
      // fits. Without a blank the whole rest becomes one line.
      if (blank != std::u16string::npos) {
        take = blank;
        for (std::size_t next = rest.find(u' ', blank + 1); next != std::u16string::npos; next = rest.find(u' ', next + 1)) {
          if (Draw_TextWidth(dc, rest.data(), static_cast<int>(next)) > available) break;
          take = next;
        }
      }
    }
    placed(user, centreX, y, rest.data(), static_cast<int>(take));
    // Blanks at the break are dropped with the line, so the next one starts with a word. This also
    // moves the loop on when the text begins with a blank and nothing was taken.
    rest.erase(0, take);
    while (!rest.empty() && rest.front() == u' ') rest.erase(0, 1);
    y += lineHeight;
  }
  return DRAW_OK;
}

namespace {

// Each character or line a layout places, drawn at once with its effects.
struct DirectOutput {
  gdi::HDC dc;
  const TextEffects* effects;
};

// Passes kindFlag 0, so for area text only switchB brings the halo copies.
void drawPlaced(void* user, int x, int y, const char16_t* text, int length) {
  const auto* output = static_cast<const DirectOutput*>(user);
  Draw_TextWithEffects(output->dc, x, y, text, length, output->effects, 0);
}

}  // namespace

int Draw_TextInArea(gdi::HDC dc, const char16_t* text, int length, int centreX, int centreY, const DrawPoint* ring,
                    std::int32_t count, const TextEffects* effects) {
  // May live on the stack, because the layout makes its callbacks before it returns.
  DirectOutput output{dc, effects};
  return Draw_LayOutInArea(dc, text, length, centreX, centreY, ring, count, drawPlaced, &output);
}

int Draw_TextInAreaWrapped(gdi::HDC dc, const char16_t* text, int length, int centreX, int centreY,
                           const DrawPoint* ring, std::int32_t count, const TextEffects* effects) {
  DirectOutput output{dc, effects};
  return Draw_LayOutInAreaWrapped(dc, text, length, centreX, centreY, ring, count, drawPlaced, &output);
}

int Draw_RotatedGlyph(gdi::HDC dc, char16_t character, int x, int y, int angleDegrees, gdi::COLORREF colour) {
  if (!dc) return DRAW_ERR_BAD_ARGUMENT;
  gdi::LOGFONTA logFont;
  // Borrowed from the context to read its description; it is not deleted here.
  const gdi::HFONT selected(gdi::GetCurrentObject(dc, gdi::OBJ_FONT));
  if (!selected || !gdi::GetObject(selected, &logFont)) return DRAW_ERR_TEXT_OUTPUT;
  logFont.lfEscapement = logFont.lfOrientation = angleDegrees * 10;
  const gdi::COLORREF previousColour = gdi::SetTextColor(dc, colour);
  bool drawn = false;
  {
    RoutineFont font(dc, logFont);
    drawn = gdi::TextOutW(dc, x, y, &character, 1);
  }
  gdi::SetTextColor(dc, previousColour);
  return drawn ? DRAW_OK : DRAW_ERR_TEXT_OUTPUT;
}

int Draw_TextPatternFill(gdi::HDC dc, char character, gdi::COLORREF colour, int partCount, const DrawPoint* points,
                         const std::int32_t* partSizes, gdi::HRGN restoreClip, bool withSpace, int lineHeight) {
  if (!dc || partCount <= 0 || !points || !partSizes) return DRAW_ERR_BAD_ARGUMENT;
  std::vector<gdi::POINT> device;
  // The parts lie one after another in points; `at` is the index where the current part starts.
  for (int part = 0, at = 0; part < partCount; at += partSizes[part++])
    for (int i = 0; i < partSizes[part]; ++i) device.push_back({points[at + i].x, points[at + i].y});
  if (device.empty()) return DRAW_ERR_BAD_ARGUMENT;
  const auto [minX, maxX] = std::minmax_element(device.begin(), device.end(),
                                                [](const gdi::POINT& a, const gdi::POINT& b) { return a.x < b.x; });
  const auto [minY, maxY] = std::minmax_element(device.begin(), device.end(),
                                                [](const gdi::POINT& a, const gdi::POINT& b) { return a.y < b.y; });
  // Copied out in logical units before LPtoDP overwrites the same points, since the iterators
  // point into that vector and the rows are written in logical units.
  const gdi::RECT box{minX->x, minY->y, maxX->x, maxY->y};

  const std::string pattern = withSpace ? std::string{character, ' '} : std::string{character};
  gdi::SIZE extent;
  if (!gdi::GetTextExtentPoint32A(dc, pattern.data(), static_cast<int>(pattern.size()), &extent) || extent.cx <= 0 ||
      extent.cy <= 0) {
    // The clip is set on this failure as well, so the caller finds the given region selected just
    // as after a fill.
    gdi::SelectClipRgn(dc, restoreClip);
    return DRAW_ERR_NO_EXTENT;
  }
  std::string row;
  // One extra repeat covers the remainder of the division, the other the character odd rows leave
  // out. A box 100 wide with an extent of 12 gets 8 + 2 = 10 repeats.
  const int repeats = (box.right - box.left) / extent.cx + 2;
  for (int i = 0; i < repeats; ++i) row += pattern;

  // Region coordinates are device units, unlike the text positions.
  gdi::LPtoDP(dc, device.data(), static_cast<int>(device.size()));
  std::vector<int> counts(partSizes, partSizes + partCount);
  // ALTERNATE leaves a part lying inside another one unfilled, as a hole.
  const gdi::HRGN polygon = gdi::CreatePolyPolygonRgn(device.data(), counts.data(), partCount, gdi::ALTERNATE);
  const gdi::COLORREF previousColour = gdi::SetTextColor(dc, colour);
  // Intersects with the clip already in force, so the fill stays within it; when nothing remains,
  // no rows are written and the result is still DRAW_OK.
  if (polygon && gdi::ExtSelectClipRgn(dc, polygon, gdi::RGN_AND) != gdi::NULLREGION) {
    const int step = lineHeight > 0 ? lineHeight : extent.cy;
    for (int y = box.top, rowNumber = 0; y < box.bottom; y += step, ++rowNumber) {
      // Odd rows skip the first character. With a blank in the pattern they begin with that blank,
      // which staggers the characters between rows.
      const std::size_t first = rowNumber % 2 ? 1 : 0;
      gdi::TextOutA(dc, box.left, y, row.data() + first, static_cast<int>(row.size() - first));
    }
  }
  gdi::SetTextColor(dc, previousColour);
  gdi::SelectClipRgn(dc, restoreClip);
  // GDI clips with a copy of the region, so this handle is still owned here and has to be deleted.
  if (polygon) gdi::DeleteObject(polygon);
  return DRAW_OK;
}
