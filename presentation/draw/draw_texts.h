#pragma once
// Drawing the presentation words of kinds 8 (soundings), 130 (values) and
// 10 (texts), and the sounding numerals they share. Texts are drawn at once
// when the view asks for it, else handed to the label placement of the
// device (drawn at once as well when there is none).
//
// The routines take the drawing context, the word's record (or value), the
// geometry tag, the geometry reference count and the item (may be null),
// and return the context's last error as the routines of draw_words.h do.

#include <cstdint>
#include <string>

#include "platform/gdi/gdi_types.h"
#include "presentation/draw/draw_words.h"
#include "presentation/draw/label_placement.h"
#include "presentation/draw/text_primitives.h"

// View flags the text drawing reads.
inline constexpr std::uint32_t DRAW_VIEW_ALONG_LINE_WHOLE = 1u << 13;  // texts along pieces are never shortened
inline constexpr std::uint32_t DRAW_VIEW_DIRECT_TEXTS = 1u << 21;      // texts drawn at once, without placement
inline constexpr std::uint32_t DRAW_VIEW_ALTERNATIVE_REFERENCE = 1u << 23;  // the fourth depth is the reference
inline constexpr std::uint32_t DRAW_VIEW_SOUNDINGS_BY_DEPTH = 1u << 24;

// Sounding colours (palette indices): deeper than the reference, and not.
inline constexpr std::uint32_t DRAW_DEEP_SOUNDING_COLOUR = 24;
inline constexpr std::uint32_t DRAW_SHALLOW_SOUNDING_COLOUR = 25;
inline constexpr std::int32_t DRAW_NO_SOUNDING_LIMIT = 4000000;

// Minimum sizes of areas whose anchors take values and texts.
inline constexpr std::int32_t DRAW_VALUE_ANCHOR_SIZE = 20;
inline constexpr std::int32_t DRAW_TEXT_ANCHOR_SIZE = 40;
inline constexpr int DRAW_MAX_TEXT_ANCHORS = 24;
inline constexpr int DRAW_MAX_TEXT_UNITS = 1023;

// Text record layout bits: spacing, horizontal and vertical codes.
inline constexpr int DRAW_LAYOUT_SPACING(std::uint16_t layout) { return layout & 7; }
inline constexpr int DRAW_LAYOUT_HORIZONTAL(std::uint16_t layout) { return (layout >> 3) & 7; }
inline constexpr int DRAW_LAYOUT_VERTICAL(std::uint16_t layout) { return (layout >> 6) & 7; }

// Kind 8: the soundings of a sounding list.
int Draw_Soundings(DrawContext* context, const void* record, const std::uint8_t* tag, std::int32_t count);
// Kind 130: the value (the word's upper 24 bits, signed) as a sounding at
// points, line middles or area anchors.
int Draw_Value(DrawContext* context, std::int32_t value, const std::uint8_t* tag, std::int32_t count,
               const PresItem* item);
// Kind 10.
int Draw_Text(DrawContext* context, const LabelTextRecord* text, const std::uint8_t* tag, std::int32_t count,
              const PresItem* item);

// The reference depth in metres: the fourth depth value with view flag
// bit 23, else the first.
double Draw_SoundingReference(const DrawContext* context);
// True when the view tells deep soundings from shallow ones (its flag or
// its safety emphasis).
bool Draw_SoundingsByDepth(const DrawContext* context);
// Sets the text colour for a depth (hundredths): the deep colour when the
// view colours soundings and the depth is below the reference, else the
// shallow one.
void Draw_SoundingColour(DrawContext* context, std::int32_t depth);
// The numerals of a depth in hundredths as characters of the "Digits" font:
// the whole digits (drying heights with their own codes) and the fraction
// digit as a character (empty for 0); returns the fraction digit.
int Draw_SoundingDigits(std::int32_t value, std::string* whole, std::string* fraction);
// Outputs the numerals at the point: 0, or DRAW_ERR_TEXT_OUTPUT.
int Draw_SoundingText(DrawContext* context, const DrawPoint& point, const std::string& whole,
                      const std::string& fraction, int fractionDigit);

// The text laid out inside every part of the area's pieces that is the
// first or lies outside the others and has more than 2 points, about its
// centroid, in the font; each placed character or line goes to the callback.
int Draw_AreaText(DrawContext* context, const char16_t* text, int length, const platform::gdi::LOGFONTA& logFont,
                  DrawAreaLayout layout, DrawTextPlaced placed, void* user);
