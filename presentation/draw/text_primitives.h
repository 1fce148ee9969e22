#pragma once
// Text the way charts need it: following a polyline character by character,
// pattern characters repeated along a line, text inside an area, text with
// a halo, single symbol characters turned, and areas filled with a repeated
// pattern character. Every routine restores the font, colours and clip it
// changes. Positions are logical units of the device context.

#include <cstdint>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "presentation/draw/draw_context.h"
#include "presentation/draw/draw_geometry.h"

// Copies of a text drawn around it (a halo) before the text itself.
struct TextEffects {
  std::int32_t copyCount = 1;
  const DrawPoint* offsets = nullptr;  // copyCount offsets; offset 0 is the main text's
  std::int32_t switchA = 0;            // all copies for texts of the kind flagged
  std::int32_t switchB = 0;            // all copies for the other texts
  std::uint32_t mainColour = 0;
  std::uint32_t haloColour = 0;
  DrawContext* context = nullptr;      // through which the colours are set
};

struct TextEffectsRef {
  TextEffects* effects = nullptr;
  std::int32_t kindFlag = 0;
  std::int32_t noShortening = 0;   // a text too long for its line is not cut to "..."
  std::int32_t verticalOffset = 0; // moves the text across its line
  void* decoration = nullptr;      // drawn after each piece by the chart's text placement
};

// Horizontal justification along a line: 0 from the start, 1 centred, 2 to
// the end, 3 spread over the whole line (cut with "..." when too long).
inline constexpr int DRAW_JUSTIFY_START = 0;
inline constexpr int DRAW_JUSTIFY_CENTRE = 1;
inline constexpr int DRAW_JUSTIFY_END = 2;
inline constexpr int DRAW_JUSTIFY_FIT = 3;

// The text's width as laid along lines: the extent plus 4 units per character.
int Draw_TextWidth(platform::gdi::HDC dc, const char16_t* text, int length);

// 0; DRAW_ERR_BAD_ARGUMENT without device context, points, text or font.
int Draw_TextAlongLine(platform::gdi::HDC dc, const char16_t* text, int justification, int verticalAlignment,
                       const DrawPoint* points, std::int32_t count, const platform::gdi::LOGFONTA* logFont,
                       const TextEffectsRef* effects);
int Draw_TextAlongLineSimple(platform::gdi::HDC dc, const char16_t* text, int justification, int verticalAlignment,
                             const DrawPoint* points, std::int32_t count, const platform::gdi::LOGFONTA* logFont);

// The pattern's characters repeated along the line, each turned with it and
// followed by the gap. 0; DRAW_ERR_BAD_ARGUMENT.
int Draw_PatternAlongLine(platform::gdi::HDC dc, const platform::gdi::LOGFONTA* logFont, const char* pattern,
                          const DrawPoint* points, std::int32_t count, platform::gdi::COLORREF colour, int gap);

// The text, with its halo copies first when the effects ask for them.
// Returns whether the last output succeeded.
bool Draw_TextWithEffects(platform::gdi::HDC dc, int x, int y, const char16_t* text, int length,
                          const TextEffects* effects, int kindFlag);

// The area layouts: where each character (spread over the area's width on
// the line through the centre) or each line (the text broken at blanks into
// lines that fit the width) goes, handed to the callback. The spreading
// layout gives -1 and places nothing when the characters would be closer
// than 3 units.
using DrawTextPlaced = void (*)(void* user, int x, int y, const char16_t* text, int length);
int Draw_LayOutInArea(platform::gdi::HDC dc, const char16_t* text, int length, int centreX, int centreY,
                      const DrawPoint* ring, std::int32_t count, DrawTextPlaced placed, void* user);
int Draw_LayOutInAreaWrapped(platform::gdi::HDC dc, const char16_t* text, int length, int centreX, int centreY,
                             const DrawPoint* ring, std::int32_t count, DrawTextPlaced placed, void* user);
using DrawAreaLayout = int (*)(platform::gdi::HDC dc, const char16_t* text, int length, int centreX, int centreY,
                               const DrawPoint* ring, std::int32_t count, DrawTextPlaced placed, void* user);

// The text spread over the area's width on the line through the centre: 0,
// or -1 (nothing drawn) when the characters would be closer than 3 units.
int Draw_TextInArea(platform::gdi::HDC dc, const char16_t* text, int length, int centreX, int centreY,
                    const DrawPoint* ring, std::int32_t count, const TextEffects* effects);
// The text broken at blanks into lines that fit the area's width. 0.
int Draw_TextInAreaWrapped(platform::gdi::HDC dc, const char16_t* text, int length, int centreX, int centreY,
                           const DrawPoint* ring, std::int32_t count, const TextEffects* effects);

// One character of the selected font turned by the angle (degrees,
// counter-clockwise) about its reference point, in the colour. 0, or
// DRAW_ERR_TEXT_OUTPUT.
int Draw_RotatedGlyph(platform::gdi::HDC dc, char16_t character, int x, int y, int angleDegrees,
                      platform::gdi::COLORREF colour);

// The polygon of the parts filled with rows of the pattern character of the
// selected font (followed by a blank when asked), odd rows one character
// later; rows step by the line height, or the pattern's height when 0. The
// clip is set back to the given region afterwards. 0;
// DRAW_ERR_BAD_ARGUMENT; DRAW_ERR_NO_EXTENT for a character without extent.
int Draw_TextPatternFill(platform::gdi::HDC dc, char character, platform::gdi::COLORREF colour, int partCount,
                         const DrawPoint* points, const std::int32_t* partSizes, platform::gdi::HRGN restoreClip,
                         bool withSpace, int lineHeight);
