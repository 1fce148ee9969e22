#pragma once
// The graphic dictionary: a graphic library (symbols, line and area styles,
// colours, fonts, display-level and road-class scales) opened from a compiled
// dictionary (".dic") or compiled from its source text. Every font of the
// library gets its face and heights at opening; its character widths are
// measured the first time each is read through the accessors (a face spans
// tens of thousands of characters, a chart draws a few dozen). The element
// accessors are in graph_dict_access.h.

#include <cstddef>
#include <cstdint>

#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"

// Hundredths of a millimetre per typographic point (2540 / 72): the scale
// every caller passes to opening, building and measuring.
inline constexpr double GRAPHDICT_POINT_SCALE = 35.27777777777778;

inline constexpr int GRAPHDICT_FACE_SIZE = 32;       // face name with its terminator
inline constexpr int GRAPHDICT_INLINE_WIDTHS = 256;  // widths held inside a record
inline constexpr int GRAPHDICT_LEVEL_COUNT = 30;
inline constexpr int GRAPHDICT_ROAD_CLASS_COUNT = 24;

// Results of GraphDict_MeasureFont.
inline constexpr int GRAPHDICT_FONT_OK = 0;
inline constexpr int GRAPHDICT_FONT_NO_FACE = 1;
inline constexpr int GRAPHDICT_FONT_NO_MEMORY = 2;
inline constexpr int GRAPHDICT_FONT_NOT_CREATED = 3;

// A measured font. Measures are in the caller's units: the font's design
// units times |requested height| * scale / em size. A width is negative for
// a character whose glyph starts left of its origin by more than a third of
// its black box (an overhanging mark).
//
// The record points into itself (widths may be inlineWidths), so it is never
// copied. The records of a graphic dictionary never move, but callers must
// not keep a record pointer across accessor calls: an inline font may add a
// record at any accessor call, and only GraphDict_Close ends the records.
struct GraphDictFontRecord {
  GraphDictFontRecord() = default;
  GraphDictFontRecord(const GraphDictFontRecord&) = delete;
  GraphDictFontRecord& operator=(const GraphDictFontRecord&) = delete;

  char face[GRAPHDICT_FACE_SIZE] = {};  // at most 31 characters, zero-terminated
  std::int32_t emSize = 0;              // the face's em square in design units
  std::int32_t firstChar = 0;           // the face's character range
  std::int32_t lastChar = 0;
  double requestedHeight = 0;           // below 0: cell height, else character height
  double height = 0;                    // text height at that height and scale
  double ascent = 0;
  double descent = 0;
  std::int32_t widthCount = 0;          // entries of widths: the range, or the measured text
  float* widths = nullptr;              // inlineWidths, or a table of its own past 256 entries
  float inlineWidths[GRAPHDICT_INLINE_WIDTHS] = {};
};

// An open graphic dictionary (opaque).
struct GraphDict_t;

// Opens a graphic library. A path longer than four characters ending in
// ".dic" (any letter case) is read as a compiled file, and the message
// buffer receives "errorcode: %d" with the reader's code, 0 on success; any
// other path is compiled as source text and the buffer receives the
// compiler's message. Null on failure. The buffer may be null; messages are
// cut to its size.
GraphDict_t* GraphDict_Open(const char* path, double scale, char* message,
                            std::size_t messageSize = DICT_ERROR_TEXT_SIZE);

// Builds a graphic dictionary over a tree; it takes the tree over only when
// it succeeds. "no memory" in the buffer and null on failure.
GraphDict_t* GraphDict_Build(DictTree* tree, double scale, char* message,
                             std::size_t messageSize = DICT_ERROR_TEXT_SIZE);

// Frees the graphic dictionary with its tree and font records. Fonts it
// installed stay until GraphDict_RemovePrivateFonts.
void GraphDict_Close(GraphDict_t* dict);

// The library's tree (its root holds the sections), or null.
const DictTree* GraphDict_Tree(const GraphDict_t* dict);

// Measures a face into a record: GRAPHDICT_FONT_OK, or _NO_FACE when the face
// is neither installed nor found as "<face>.ttf" in the program folder,
// _NO_MEMORY when the width table cannot be had, _NOT_CREATED when the font
// cannot be made; on failure the record is left zeroed. With a wide text
// (zero-terminated) the record holds one width per character of it, else one
// per character code of the face. A face that had to be installed is listed
// for GraphDict_RemovePrivateFonts. Release the record with
// GraphDict_FreeFontWidths.
int GraphDict_MeasureFont(GraphDictFontRecord* record, double scale, const char* face, double height, int weight,
                          int italic, int charSet, const char16_t* wideText);

// Frees the record's width table when it is not the inline one.
void GraphDict_FreeFontWidths(GraphDictFontRecord* record);

// The number of font records: one per entry of the fonts section, then one
// per inline font measured so far.
int GraphDict_FontCount(const GraphDict_t* dict);
// The record at an index; null outside 0 to count - 1. Its widths are
// measured on first use: read them through GraphDict_GetCharWidth or
// GraphDict_GetCharAdvance, a width not read yet holds 0.
GraphDictFontRecord* GraphDict_FontRecord(int index, GraphDict_t* dict);

// Scale denominator of a display level; levels below 1 count as 1, above 30
// as 30. 0 for a null dictionary.
std::int32_t GraphDict_GetLevelScale(const GraphDict_t* dict, int level);
// Scale denominator of a road class 1 to 24; 0 for any other class.
std::int32_t GraphDict_GetRoadClassScale(const GraphDict_t* dict, int roadClass);

// Removes every font file the graphic dictionaries installed, the last
// installed first (at application exit).
void GraphDict_RemovePrivateFonts();
