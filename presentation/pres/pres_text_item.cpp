// Text words: the text, its S-52 style string made a text style, its
// justification and offsets, behind the text-group filter.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi_types.h"
#include "presentation/draw/label_placement.h"
#include "presentation/pres/pres_framework.h"

namespace gdi = platform::gdi;

namespace {

constexpr int kTextSlot = 5;
// Indices into PresWordEncoders: slot 8 encodes a LOGFONTA and slot 9 a string. Both resulting
// words go inside the slot 5 record, so they must be made before that record is added.
constexpr int kTextStyleSlot = 8;
constexpr int kTextStringSlot = 9;
// A negative lfHeight asks GDI for a character height instead of a cell height. This value stays
// when the style string gives no size or size 0.
constexpr std::int32_t kDefaultHeight = -7;
constexpr std::int32_t kDefaultWeight = 300;
constexpr std::uint8_t kDefaultCharSet = 1;
// A LOGFONTA face name holds 32 characters, the terminating null included.
constexpr std::size_t kMaxFaceLength = 31;

static_assert(offsetof(LabelTextRecord, layout) == 20, "the text record is 22 bytes");

// Alignment flags and layout codes of the three justifications (index 1-3).
constexpr gdi::UINT kHorizontalAlign[] = {0, gdi::TA_CENTER, gdi::TA_RIGHT, gdi::TA_LEFT};
// Entry 0 equals TA_TOP, as entry 0 above equals TA_LEFT, so an unknown justification aligns like
// justification 3.
constexpr gdi::UINT kVerticalAlign[] = {0, gdi::TA_BOTTOM, gdi::TA_BASELINE, gdi::TA_TOP};
constexpr std::uint16_t kHorizontalCode[] = {0, 3, 2, 0};
constexpr std::uint16_t kVerticalCode[] = {0, 2, 0, 3};

// Keeps the index inside the four-entry tables: 4 or -1 becomes 0.
int justificationIndex(int justification) { return justification >= 1 && justification <= 3 ? justification : 0; }

// The text style of a style string; false for an unknown face.
bool styleOf(const char* style, gdi::LOGFONTA* logFont) {
  *logFont = gdi::LOGFONTA{};
  logFont->lfHeight = kDefaultHeight;
  logFont->lfWeight = kDefaultWeight;
  logFont->lfCharSet = kDefaultCharSet;
  if (!style) return false;
  const char* rest = style + 1;  // weight, width and size follow the face
  switch (style[0]) {
    case '1':
      gdi::setFaceName(*logFont, "Arial");
      break;
    case '2':
      gdi::setFaceName(*logFont, "Times New Roman");
      break;
    case '<': {
      // A named face: weight, width and size follow its closing ">".
      const char* close = std::strchr(style + 1, '>');
      // The length counts the characters between the brackets. An unclosed or overlong name fails
      // the whole style.
      if (!close || static_cast<std::size_t>(close - style - 1) > kMaxFaceLength) return false;
      gdi::setFaceName(*logFont, std::string(style + 1, close));
      rest = close + 1;
      break;
    }
    default:
      return false;
  }
  const std::size_t length = std::strlen(rest);
  const char weight = length > 0 ? rest[0] : 0;
  // "15110" reads as Arial, weight 500, upright, size 10, giving lfHeight -10. A weight digit
  // other than 4 or 6, or none, means 500.
  logFont->lfWeight = weight == '4' ? 100 : weight == '6' ? 700 : 500;
  if (length > 1 && rest[1] == '2') logFont->lfItalic = 1;
  if (length > 2) {
    const auto size = static_cast<std::int16_t>(std::strtol(rest + 2, nullptr, 10));
    if (size != 0) logFont->lfHeight = -size;
  }
  return true;
}

}  // namespace

PresWord* Pres_TextItem(PresContext* context, const char* text, int horizontal, int vertical, int spacing,
                        const char* style, int dx, int dy, std::uint32_t colour) {
  if (!context) return nullptr;
  // No text leaves the buffer as it is, while a style that cannot be read gives null.
  if (!text) return context->words;
  gdi::LOGFONTA logFont;
  if (!styleOf(style, &logFont)) return nullptr;
  const int h = justificationIndex(horizontal);
  const int v = justificationIndex(vertical);
  LabelTextRecord record;
  record.colour = colour;
  record.dx = static_cast<std::int16_t>(dx);
  record.dy = static_cast<std::int16_t>(dy);
  record.alignment = kHorizontalAlign[h] | kVerticalAlign[v];
  record.styleWord = PresWordEncoders[kTextStyleSlot](context->tables, &logFont);
  record.stringWord = PresWordEncoders[kTextStringSlot](context->tables, text);
  // Spacing takes bits 0 to 2, the horizontal code starts at bit 3 and the vertical code at bit 6.
  // Justifications 3 and 1 with spacing 2 give 2 | 0 << 3 | 2 << 6 = 130.
  record.layout = static_cast<std::uint16_t>((spacing & 7) | kHorizontalCode[h] << 3 | kVerticalCode[v] << 6);
  return Pres_AddWord(kTextSlot, context, &record);
}

PresWord* Pres_Text(PresContext* context, const char* text, int horizontal, int vertical, int spacing,
                    const char* style, int dx, int dy, std::uint32_t colour, int group) {
  if (!context) return nullptr;
  // Groups 10 to 19 are the important texts: 11 follows the important-text flag, 26 the flag for
  // other texts. A text filtered out returns the buffer unchanged, not null.
  const bool important = group / 10 == 1;
  const bool shown = ((context->flags & PRES_FLAG_OTHER_TEXTS) && !important) ||
                     ((context->flags & PRES_FLAG_IMPORTANT_TEXTS) && important);
  if (!shown) return context->words;
  return Pres_TextItem(context, text, horizontal, vertical, spacing, style, dx, dy, colour);
}
