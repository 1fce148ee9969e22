/*
 * Lays out text in a rectangle and draws it, or only measures it. DrawTextW strips mnemonic marks,
 * splits the text into paragraphs, wraps them if asked, and turns each resulting line into glyphs.
 * Total height and widest line then serve either the measured rectangle or the placing of each
 * line, which drawTextLine draws. While drawing, the context's clip is narrowed to the rectangle
 * and put back afterwards.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/detail/device_context_impl.h"
#include "platform/gdi/detail/font_engine.h"
#include "platform/gdi/detail/region_util.h"
#include "platform/gdi/detail/text_drawing.h"
#include "platform/gdi/text.h"

namespace platform::gdi {

namespace {

// "&&" is an ampersand; a single "&" only marks the next character as a
// mnemonic and is dropped.
std::u16string withoutPrefixes(std::u16string_view text) {
  std::u16string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The character after an ampersand is copied without being looked at, so "&&" gives "&" and
    // "&File" gives "File". An ampersand at the very end is dropped.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    else if (text[i] == u'&') continue;
    plain.push_back(text[i]);
  }
  return plain;
}

// CR LF, a lone CR and a lone LF each end a paragraph. The last one is added even when empty, so
// "a\r\n" gives "a" and "" and counts as two lines of height.
std::vector<std::u16string> paragraphsOf(std::u16string_view text, bool singleLine) {
  std::vector<std::u16string> paragraphs;
  if (singleLine) return {std::u16string(text)};
  std::u16string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      paragraphs.push_back(std::move(current));
      // A moved-from string has no specified content, so it is cleared before reuse.
      current.clear();
    } else if (text[i] == u'\n') {
      paragraphs.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(text[i]);
    }
  }
  paragraphs.push_back(std::move(current));
  return paragraphs;
}

// Includes the extra character spacing, so wrapping measures lines exactly as they are drawn.
qreal widthOf(const detail::ResolvedFont& font, std::u16string_view text, int extra) {
  detail::GlyphLine line = detail::layoutLine(font, text);
  detail::spreadCharacters(line, extra);
  return line.width;
}

std::u16string_view trimTrailingBlanks(std::u16string_view text) {
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// Breaks a paragraph at blanks so each line fits the width; a word wider than
// the width keeps a line of its own.
std::vector<std::u16string> wrapParagraph(const detail::ResolvedFont& font, const std::u16string& paragraph,
                                          qreal width, int extra) {
  std::vector<std::u16string> lines;
  std::u16string line;
  std::size_t position = 0;
  while (position < paragraph.size()) {
    std::size_t end = paragraph.find(u' ', position);
    if (end == std::u16string::npos) end = paragraph.size();
    // The word with the blanks that follow it.
    std::size_t next = end;
    while (next < paragraph.size() && paragraph[next] == u' ') ++next;
    const std::u16string candidate = line + paragraph.substr(position, next - position);
    // Blanks at the end are not measured, so they never push a word down. With characters 10 wide
    // and a width of 50, "ab cd ef" keeps "ab cd" (50) and moves "ef" to the next line.
    if (!line.empty() && widthOf(font, trimTrailingBlanks(candidate), extra) > width) {
      lines.emplace_back(trimTrailingBlanks(line));
      line = paragraph.substr(position, next - position);
    } else {
      line = candidate;
    }
    position = next;
  }
  // Runs for an empty paragraph too, which keeps its blank line.
  lines.emplace_back(trimTrailingBlanks(line));
  return lines;
}

}  // namespace

int DrawTextW(HDC dc, const char16_t* text, int length, RECT* rect, UINT format) {
  // A length of −1 means the text ends at its terminator; null text is accepted only with length
  // 0.
  if (!dc || !rect || (!text && length != 0) || length < -1) return 0;
  const std::u16string_view given =
      !text ? std::u16string_view() : length == -1 ? std::u16string_view(text) : std::u16string_view(text, length);
  // The observer gets the text as passed in, ampersands included, even when nothing is drawn
  // afterwards.
  if (dc->observer) {
    const POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    dc->observer->onPrimitive(dc, PrimitiveCall{"DrawTextW", corners, {}, given});
  }
  const detail::ResolvedFont* font = detail::selectedFont(dc);
  if (!font || !font->raw.isValid() || given.empty()) return 0;
  const std::u16string plain = (format & DT_NOPREFIX) ? std::u16string(given) : withoutPrefixes(given);
  const bool singleLine = (format & DT_SINGLELINE) != 0;
  const qreal boxWidth = static_cast<qreal>(std::int64_t{rect->right} - rect->left);
  std::vector<std::u16string> lines;
  for (const std::u16string& paragraph : paragraphsOf(plain, singleLine)) {
    if ((format & DT_WORDBREAK) && !singleLine) {
      for (std::u16string& line : wrapParagraph(*font, paragraph, boxWidth, dc->state().characterExtra)) lines.push_back(std::move(line));
    } else {
      lines.push_back(paragraph);
    }
  }
  const int lineHeight = font->metrics.tmHeight;
  const int textHeight = lineHeight * static_cast<int>(lines.size());
  std::vector<detail::GlyphLine> laidOut;
  qreal widest = 0;
  for (const std::u16string& line : lines) {
    laidOut.push_back(detail::layoutLine(*font, line));
    detail::spreadCharacters(laidOut.back(), dc->state().characterExtra);
    widest = std::max(widest, laidOut.back().width);
  }
  // Measuring moves only the right and bottom edges and returns before the clip is touched.
  if (format & DT_CALCRECT) {
    rect->right = static_cast<std::int32_t>(rect->left + std::lround(widest));
    rect->bottom = rect->top + textHeight;
    return textHeight;
  }
  const int boxHeight = static_cast<int>(std::int64_t{rect->bottom} - rect->top);
  int offset = 0;
  if (singleLine && (format & DT_VCENTER)) offset = (boxHeight - textHeight) / 2;
  // Bottom wins when both flags are set. Text taller than the box gets a negative offset: height
  // 30 in a box of 20 starts at −5 centred and at −10 at the bottom.
  if (singleLine && (format & DT_BOTTOM)) offset = boxHeight - textHeight;

  DcState& state = dc->state();
  const bool hadClip = state.hasClip;
  const QRegion previousClip = state.clip;
  if (!(format & DT_NOCLIP)) {
    const QRegion box = detail::regionOfRect(dc->deviceX(rect->left), dc->deviceY(rect->top), dc->deviceX(rect->right),
                                             dc->deviceY(rect->bottom));
    const QSize surface = dc->surfaceSize();
    // Intersecting can only narrow the caller's clip; without one, the whole surface is the
    // starting region.
    state.clip = (hadClip ? previousClip : QRegion(0, 0, surface.width(), surface.height())).intersected(box);
    state.hasClip = true;
    dc->clipChanged();
  }
  for (std::size_t i = 0; i < laidOut.size(); ++i) {
    qreal x = rect->left;
    if (format & DT_CENTER) x = rect->left + (boxWidth - laidOut[i].width) / 2;
    else if (format & DT_RIGHT) x = rect->right - laidOut[i].width;
    const qreal y = static_cast<qreal>(rect->top) + offset + static_cast<qreal>(i) * lineHeight;
    const QPointF device(x + state.viewportOrigin.x, y + state.viewportOrigin.y);
    detail::drawTextLine(dc, device, *font, laidOut[i], TA_LEFT | TA_TOP, 0.0);
  }
  if (!(format & DT_NOCLIP)) {
    state.hasClip = hadClip;
    state.clip = previousClip;
    dc->clipChanged();
  }
  // With vertical placing, the result runs from the top of the rectangle to the bottom of the
  // text: a 16-high line centred in a box of 40 gives 12 + 16 = 28.
  return singleLine && (format & (DT_VCENTER | DT_BOTTOM)) ? offset + textHeight : textHeight;
}

}  // namespace platform::gdi
