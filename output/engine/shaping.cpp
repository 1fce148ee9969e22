/*
 * Puts Hebrew and Arabic text into display order by letting GDI place the characters, and stores
 * the result as an attribute of the feature. PreparePaperChartText reads the text and font name,
 * calls ShapeRightToLeft and then writes or removes the attribute. For Arabic, the glyphs GDI
 * chose are turned back into characters through the font's cmap table, which has to be read while
 * the shaping font is still selected in the device context. No font or table is kept between
 * calls.
 */
#include "output/engine/shaping.h"

#include <vector>

#include "chart/model/attr_list.h"
#include "convert/attr_text.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

constexpr std::size_t kMaxShapedLength = 65535;
constexpr int kShapingFontHeight = -10;
constexpr std::size_t kFontNameSize = 256;
constexpr char16_t kPresentationFormsBFirst = 0xFE70, kPresentationFormsBLast = 0xFEFF;
constexpr char16_t kPresentationFormsAFirst = 0xFB50, kPresentationFormsALast = 0xFDFF;
constexpr std::uint16_t kGlyphToCharGuess = 0x500;
constexpr std::uint8_t kTaggedTextMark = 27;
constexpr std::uint8_t kUtf16Tag = 2;

bool isHebrew(char16_t c) { return c >= 0x0590 && c <= 0x05FF; }
bool isArabic(char16_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= kPresentationFormsAFirst && c <= kPresentationFormsALast) ||
         (c >= kPresentationFormsBFirst && c <= kPresentationFormsBLast);
}

// Runs downwards with both bounds included, so the highest character wins where several share a
// glyph. The lower bound is tested before the next decrement; 0 means not found.
char16_t searchRange(const Cmap4& cmap, std::uint16_t glyph, char16_t first, char16_t last) {
  for (char16_t c = last;; --c) {
    if (cmap.GlyphOf(c) == glyph) return c;
    if (c == first) return 0;
  }
}

// Returns 0 without an edit when the attribute is not there.
int removeDisplayText(ChFeature* feature, DictHandle* dictionary, ChFeatureTable* table) {
  if (!FindFeatureAttr(feature, kAttrTextInDisplayOrder)) return 0;
  return ch_EditDeleteAttr(feature, kAttrTextInDisplayOrder, dictionary, table);
}

}  // namespace

std::optional<Cmap4> ReadCmap4(gdi::HDC dc) {
  const std::uint32_t tag = gdi::fontTableTag('c', 'm', 'a', 'p');
  // The first call passes no buffer and only asks for the size; it concerns the font now selected
  // in the device context.
  const std::uint32_t size = gdi::GetFontData(dc, tag, 0, nullptr, 0);
  if (size == gdi::GDI_ERROR || size == 0) return std::nullopt;
  std::vector<std::uint8_t> table(size);
  // A table read only in part is refused rather than parsed.
  if (gdi::GetFontData(dc, tag, 0, table.data(), size) != size) return std::nullopt;
  return Cmap4::Parse(table.data(), table.size());
}

// A fallback that is not Arabic is returned as it is, so digits and spaces inside Arabic text keep
// their characters.
char16_t GlyphToChar(const Cmap4* cmap, std::uint16_t glyph, char16_t fallback) {
  if (!isArabic(fallback) || !cmap) return fallback;
  // One lookup may spare the search of both blocks. The subtraction wraps in 16 bits: glyph 0x0380
  // gives 0xFE80. The guess counts only if the font maps it to this very glyph, and glyph 0 is
  // excluded because unmapped characters share it.
  const auto guess = static_cast<char16_t>(glyph - kGlyphToCharGuess);
  if (cmap->GlyphOf(guess) == glyph && glyph != 0) return guess;
  if (const char16_t c = searchRange(*cmap, glyph, kPresentationFormsBFirst, kPresentationFormsBLast)) return c;
  if (const char16_t c = searchRange(*cmap, glyph, kPresentationFormsAFirst, kPresentationFormsALast)) return c;
  return fallback;
}

// The result names the script found in the text, even if creating the font or placing the
// characters fails and the text stays unchanged.
int ShapeRightToLeft(gdi::HDC dc, std::u16string& text, const char* face) {
  if (text.empty() || text.size() >= kMaxShapedLength) return kShapedNothing;
  int result = kShapedNothing;
  // One Arabic character decides the matter and ends the scan; Hebrew is only noted, so a mixed
  // text is treated as Arabic.
  for (const char16_t c : text) {
    if (isArabic(c)) {
      result = kShapedArabic;
      break;
    }
    if (isHebrew(c)) result = kShapedHebrew;
  }
  if (result == kShapedNothing) return result;
  const gdi::HFONT font = gdi::CreateFontA(kShapingFontHeight, 0, 0, 0, 0, 0, 0, 0, gdi::DEFAULT_CHARSET, 0, 0, 0, 0,
                                           face ? face : "");
  if (!font) return result;
  const gdi::HGDIOBJ previous = gdi::SelectObject(dc, font);
  const auto count = static_cast<int>(text.size());
  std::u16string reordered(text.size(), u'\0');
  std::vector<gdi::UINT> order(text.size(), 0);
  std::vector<std::uint16_t> glyphs(text.size() * 2 + 8, 0);
  gdi::GCP_RESULTSW placement;
  placement.lpOutString = reordered.data();
  placement.lpOrder = order.data();
  placement.lpGlyphs = glyphs.data();
  placement.nGlyphs = static_cast<gdi::UINT>(glyphs.size());
  const std::uint32_t flags = gdi::GCP_REORDER | (result == kShapedArabic ? gdi::GCP_LIGATE : 0);
  if (gdi::GetCharacterPlacementW(dc, text.data(), count, 0, &placement, flags)) {
    text = reordered;
    if (result == kShapedArabic && placement.nGlyphs > 0) {
      const std::optional<Cmap4> cmap = ReadCmap4(dc);
      const Cmap4* table = cmap ? &*cmap : nullptr;
      // An index beyond the glyphs reported or the buffer yields glyph 0 instead of a read outside
      // the array.
      const auto glyphOf = [&](int k) {
        const gdi::UINT index = order[static_cast<std::size_t>(k)];
        return index < placement.nGlyphs && index < glyphs.size() ? glyphs[index] : std::uint16_t{0};
      };
      std::u16string shaped(1, GlyphToChar(table, glyphOf(0), reordered[0]));
      for (int k = 1; k < count; ++k) {
        // Neighbours with the same order number share one glyph, as in a ligature, and give one
        // character. Order 0, 1, 1, 2 turns four characters into three, so the text can get
        // shorter.
        if (order[static_cast<std::size_t>(k)] == order[static_cast<std::size_t>(k - 1)]) continue;
        shaped.push_back(GlyphToChar(table, glyphOf(k), reordered[static_cast<std::size_t>(k)]));
      }
      text = shaped;
    }
  }
  // The old font goes back first, because a font must not be deleted while it is selected.
  gdi::SelectObject(dc, previous);
  gdi::DeleteObject(font);
  return result;
}

void PreparePaperChartText(DictHandle* dictionary, gdi::HDC dc, ChFeature* feature, ChFeatureTable* table) {
  if (!feature || !table) return;
  char face[kFontNameSize] = "";
  const bool hasFace = GetObjAttrText(table, feature, kAttrFontName, face, sizeof face) != nullptr;
  const AttrValue stored = FindFeatureAttr(feature, kAttrLabelText);
  // Without a font name or text there is nothing to shape, and a display text left from earlier
  // values would no longer match.
  if (!hasFace || !stored || stored.length == 0 || stored.data[0] == 0) {
    removeDisplayText(feature, dictionary, table);
    return;
  }
  std::u16string text = AttrWideText(stored);
  std::vector<std::uint8_t> value;
  if (ShapeRightToLeft(dc, text, face) != kShapedNothing) {
    // After the two tag bytes each unit is stored low byte first, so U+05D0 becomes D0 05; two
    // zero bytes end the text.
    value = {kTaggedTextMark, kUtf16Tag};
    for (const char16_t unit : text) {
      value.push_back(static_cast<std::uint8_t>(unit));
      value.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    value.push_back(0);
    value.push_back(0);
  } else {
    // A single zero byte is the empty text, which also replaces any earlier shaped one.
    value = {0};
  }
  ch_EditSetAttr(feature, kAttrTextInDisplayOrder, value.data(), dictionary, table, kChSetReplace);
}

}  // namespace output
