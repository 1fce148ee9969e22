/*
 * Couples an enumeration of drawing problems with a table of their log formats, and holds the
 * fallback colours, face and height for texts and shapes that name none. A caller picks an
 * enumerator, gets its format from drawingMessageFormat and supplies the arguments itself. The
 * enumerator's value is the index into the table, so both lists must change together.
 */
#pragma once
// The log lines of the paper-chart drawing operations: printf formats of
// "*** ", the feature kind, " #" and the feature number (row + 1), the style
// name in brackets where there is one, ": " and the problem.

#include <array>
#include <cstddef>

namespace output {

// The values run from 0 without gaps because none is set by hand. A new problem needs its format
// at the same position in the table.
enum class DrawingMessage {
  kSymbolNoName,
  kSymbolUnknownName,
  // Formats with a quoted colour or a font name take that string last, after the number and, where
  // there are brackets, the style name.
  kSymbolUnknownColour,
  kSymbolIncomplete,
  kSymbolUnknownFont,
  kSymbolCannotCreateFont,
  kLineNoColour,
  kLineUnknownColour,
  kLineUnknownName,
  kLineStyleUnknownColour,
  kLineIncomplete,
  kRegionNoNameNoColour,
  kRegionUnknownColour,
  kRegionUnknownName,
  kRegionStyleUnknownColour,
  kRegionIncomplete,
  kRegionUnknownFont,
  kRegionCannotCreateFont,
  kStringUnknownFontHeight,
  kStringUnknownFontName,
  kStringNoColour,
  kStringUnknownColour,
  kStringCannotCreateFont,
  kParagraphUnknownFontHeight,
  kParagraphUnknownFontName,
  kParagraphNoColour,
  kParagraphUnknownColour,
  kParagraphCannotCreateFont,
  kSoundingNoValue,
  kSoundingNoColour,
  kSoundingUnknownColour,
  kSoundingCannotCreateFont,
  kBearingLineNoRadius,
  kSectorNoAngle,
  kSectorNoRadius,
  kImageNoName,
  kImageCannotLoad,
  kExtObjectNoName,
  kExtObjectCannotLoad,
  // Takes the feature kind as a string before the number, unlike the formats above, which have the
  // kind written in.
  kDrawingException,
  // Has to stay last, as it gives the table its size. It is no message itself: as an index it lies
  // one past the end.
  kCount
};

// ORDER DrawingMessage
inline constexpr std::array<const char*, static_cast<std::size_t>(DrawingMessage::kCount)> kDrawingMessageFormats = {
    "*** symbol #%d: no name",
    "*** symbol #%d [%s]: unknown name",
    "*** symbol #%d [%s]: unknown color '%s'",
    "*** symbol #%d [%s]: incompleted description",
    "*** symbol #%d [%s]: unknown font name",
    "*** symbol #%d [%s]: cannot create font %s",
    "*** line #%d: no color",
    "*** line #%d: unknown color '%s'",
    "*** line #%d [%s]: unknown name",
    "*** line #%d [%s]: unknown color '%s'",
    "*** line #%d [%s]: incompleted description",
    "*** region #%d: no name, no color",
    "*** region #%d: unknown color '%s'",
    "*** region #%d [%s]: unknown name",
    "*** region #%d [%s]: unknown color '%s'",
    "*** region #%d [%s]: incompleted description",
    "*** region #%d [%s]: unknown font name",
    "*** region #%d [%s]: cannot create font %s",
    "*** string #%d: unknown font height",
    "*** string #%d: unknown font name",
    "*** string #%d: no color",
    "*** string #%d: unknown color '%s'",
    "*** string #%d: cannot create font %s",
    "*** paragraph #%d: unknown font height",
    "*** paragraph #%d: unknown font name",
    "*** paragraph #%d: no color",
    "*** paragraph #%d: unknown color '%s'",
    "*** paragraph #%d: cannot create font %s",
    "*** sounding #%d: no value",
    "*** sounding #%d: no color",
    "*** sounding #%d: unknown color '%s'",
    "*** sounding #%d: cannot create font %s",
    "*** bline #%d: no radius",
    "*** sector #%d: no angle",
    "*** sector #%d: no radius",
    "*** image #%d: no name",
    "*** image #%d: cannot load %s",
    "*** extobj #%d: no name",
    "*** extobj #%d: cannot load %s",
    "*** %s #%d [%s]: drawing exception",
};

// An array with too few initialisers is filled up with null, so a forgotten format shows as a null
// last entry; one too many does not compile. This checks the number of formats, not their order.
static_assert(kDrawingMessageFormats.back() != nullptr, "one format per DrawingMessage");

inline constexpr const char* drawingMessageFormat(DrawingMessage message) {
  return kDrawingMessageFormats[static_cast<std::size_t>(message)];
}

// Default colour texts of features whose colour attribute is empty.
inline constexpr const char kDefaultLineColour[] = "#FF0000";
// The defaults use the six-digit form, which ParseColour resolves without a dictionary. This one
// gives black 1 and no other ink.
inline constexpr const char kDefaultStringColour[] = "#000000";
inline constexpr const char kDefaultParagraphColour[] = "#FF0000";
// Resolves to 0x000000FF, the same value that a failed parse leaves behind.
inline constexpr const char kDefaultSoundingColour[] = "#FF0000";
// A light red: ParseColour gives it no black and magenta and yellow of 128 / 255 each, about half.
inline constexpr const char kDefaultRegionColour[] = "#FF7F7F";
// The face of texts without a font name.
inline constexpr const char kDefaultTextFace[] = "Arial";
inline constexpr double kDefaultTextHeight = 10;

}  // namespace output
