#pragma once
// Reading the elements of an open graphic dictionary: symbols, line styles
// and area styles with their properties, the colour table, the ordered key
// lists, named lists and texts. Every accessor answers a null dictionary,
// a null element, a missing section or a missing property with the default
// its comment gives. Elements are dictionary nodes; an element may also be
// one built outside the library in the same shape (an inline description).
//
// Side-effect free, with one exception: the font record of an element with
// an inline font is measured and added to the dictionary the first time it
// is asked for.

#include <cstddef>
#include <cstdint>

#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_tree.h"

// A colour: the RGB value (red in the low byte, then green, then blue; -1
// for none) and its CMYK fractions (0 to 1), each completed from the other
// when the library gives only one. The name goes into the caller's buffer
// (null for none) and is cut to its size.
struct GraphColour {
  std::int32_t rgb = -1;
  double cyan = 0;
  double magenta = 0;
  double yellow = 0;
  double black = 0;
  char* name = nullptr;
  std::size_t nameSize = 0;
};

// Generic reads of a node's property (its child with that key), first value.
const char* GraphDict_PropText(std::uint32_t key, const DictNode* node, const char* defaultText);
std::int16_t GraphDict_PropShort(std::uint32_t key, const DictNode* node, std::int16_t defaultValue);
double GraphDict_PropDouble(std::uint32_t key, const DictNode* node, double defaultValue);

// Elements of the symbols, lines and areas sections by key; null when absent.
const DictNode* GraphDict_GetSymbol(std::uint32_t key, const GraphDict_t* dict);
const DictNode* GraphDict_GetLine(std::uint32_t key, const GraphDict_t* dict);
const DictNode* GraphDict_GetRegion(std::uint32_t key, const GraphDict_t* dict);

// The colour table. GetColor: 1 and the filled record when the colour exists
// and has RGB or CMYK values, else 0 with the record untouched.
int GraphDict_GetColor(std::uint32_t key, const GraphDict_t* dict, GraphColour* colour);
int GraphDict_GetColourCount(const GraphDict_t* dict);
const DictNode* GraphDict_GetColour(int index, const GraphDict_t* dict);  // null past the count

// The text list: "" past the count.
int GraphDict_GetTextCount(const GraphDict_t* dict);
const char* GraphDict_GetText(int index, const GraphDict_t* dict);

// The order lists of symbol, line and area keys: 0 past the count.
int GraphDict_GetSymbolOrderCount(const GraphDict_t* dict);
std::uint32_t GraphDict_GetSymbolOrderKey(int index, const GraphDict_t* dict);
int GraphDict_GetLineOrderCount(const GraphDict_t* dict);
std::uint32_t GraphDict_GetLineOrderKey(int index, const GraphDict_t* dict);
int GraphDict_GetAreaOrderCount(const GraphDict_t* dict);
std::uint32_t GraphDict_GetAreaOrderKey(int index, const GraphDict_t* dict);

// Named lists, found by exact name from the last to the first.
const DictNode* GraphDict_FindNamedList(const char* name, const GraphDict_t* dict);
int GraphDict_GetListCount(const char* name, const GraphDict_t* dict);  // 0 when absent
const DictNode* GraphDict_GetListItem(int index, const char* name, const GraphDict_t* dict);

// Element properties (tag of the element text form in brackets); 0 when
// absent unless said otherwise. The list accessors (dx, dash, chars) give
// the count for j < 0 and 0 for j at or beyond the count.
double GraphDict_GetBegOffset(const DictNode* element, const GraphDict_t* dict);  // [b]
double GraphDict_GetEndOffset(const DictNode* element, const GraphDict_t* dict);  // [e]
double GraphDict_GetDx(const DictNode* element, const GraphDict_t* dict, int j);  // [dx]
double GraphDict_GetDy(const DictNode* element, const GraphDict_t* dict);         // [dy]
double GraphDict_GetOffsetX(const DictNode* element, const GraphDict_t* dict);    // [x]
double GraphDict_GetOffsetY(const DictNode* element, const GraphDict_t* dict);    // [y]
double GraphDict_GetWidth(const DictNode* element, const GraphDict_t* dict);      // [w]
std::int16_t GraphDict_GetTextStart(const DictNode* element, const GraphDict_t* dict);  // [t]
double GraphDict_GetAngle(const DictNode* element, const GraphDict_t* dict);      // [o] degrees
std::int16_t GraphDict_GetAlignX(const DictNode* element, const GraphDict_t* dict, std::int16_t defaultValue);  // [ax]
std::int16_t GraphDict_GetAlignY(const DictNode* element, const GraphDict_t* dict, std::int16_t defaultValue);  // [ay]
std::int16_t GraphDict_GetElemCode(const DictNode* element, const GraphDict_t* dict, std::int16_t defaultValue);
double GraphDict_GetSize(const DictNode* element, const GraphDict_t* dict);  // [z], 1 when absent
double GraphDict_GetDash(const DictNode* element, const GraphDict_t* dict, int j);  // [p]
std::int16_t GraphDict_GetLineFlags(const DictNode* element, const GraphDict_t* dict);   // [n]
std::int16_t GraphDict_GetPropM(const DictNode* element, const GraphDict_t* dict);       // [m]
std::int16_t GraphDict_GetExtraLineFlag(const DictNode* element, const GraphDict_t* dict);
std::int16_t GraphDict_GetPerSegment(const DictNode* element, const GraphDict_t* dict);  // [l]
int GraphDict_GetChar(const DictNode* element, const GraphDict_t* dict, int j);          // [s]
const char* GraphDict_GetRefName(const DictNode* element, const GraphDict_t* dict);   // null when absent
const char* GraphDict_GetHookName(const DictNode* element, const GraphDict_t* dict);  // null when absent
// The key the element stands for (its alias), else its own key.
std::uint32_t GraphDict_GetIdent(const DictNode* element, const GraphDict_t* dict);
// Title of a named-list entry, else its own name.
const char* GraphDict_GetEntryTitle(const DictNode* element, const GraphDict_t* dict);

// Parts: inline elements, or keys of elements of the element's own section
// (symbols, lines or areas, whichever holds this very element). Without a
// part list an element has one part, itself. Null for a missing part.
int GraphDict_GetPartCount(const DictNode* element, const GraphDict_t* dict);
const DictNode* GraphDict_GetPart(int index, const DictNode* element, const GraphDict_t* dict);
// The linked element (first entry of the link property), or null.
const DictNode* GraphDict_GetLinked(const DictNode* element, const GraphDict_t* dict);

// The element's font: a key of the fonts section or an inline font. 1 with
// the face (default "Arial", cut to faceSize), the height (default 10) and
// the code page (default 0); 0 without a font, outputs untouched.
int GraphDict_GetFont(const DictNode* element, const GraphDict_t* dict, char* face, std::size_t faceSize,
                      double* height, std::int16_t* codePage);
// The element's measured font record, or null (see GraphDictFontRecord on
// how long it stays valid). Adds a record for an inline font not measured yet.
// Its widths are measured on first use (see GraphDict_FontRecord): read
// them through the two functions below.
GraphDictFontRecord* GraphDict_GetFontRecord(const DictNode* element, GraphDict_t* dict);
// A character's width in the element's font, measured when first asked for:
// negative widths as 0; 0 without a record or for a code outside the face.
double GraphDict_GetCharAdvance(const DictNode* element, GraphDict_t* dict, int code);
// The absolute width.
double GraphDict_GetCharWidth(const DictNode* element, GraphDict_t* dict, int code);

// The element's colour (inline, by key in the colour table, or a "#RRGGBB"
// text): 1 when resolved, else 0 with black named "-unknown-". The record is
// always filled.
int GraphDict_GetElemColor(const DictNode* element, const GraphDict_t* dict, GraphColour* colour);

// The value of the node's child of that name as text into the buffer (cut to
// its size): integers in decimal, reals with "%g", texts as they are, and
// "<empty>" for a child without values. Null when there is no such child
// (the last of that name counts) or its type has no text form.
char* GraphDict_FormatValue(const char* name, const DictNode* node, char* buffer, std::size_t bufferSize);
