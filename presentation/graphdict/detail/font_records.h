#pragma once
// The font records of a graphic dictionary, measured character by character
// on first use.
//
// A system face covers tens of thousands of character codes, and measuring
// each one (its advance and its glyph box) took most of the time a library
// needed to open, while a chart draws a few dozen of them. A record measured
// on demand gets its face, metrics and a width table of the face's range at
// once, as GraphDict_MeasureFont gives them; each width is measured the first
// time it is read through recordWidthAt, with the same value an eager
// measure stores.

#include <cstdint>

#include "presentation/graphdict/graph_dict.h"

namespace graphdict::detail {

// GraphDict_MeasureFont of a face's whole range (weight 0, no italic, the
// default character set, no wide text), the widths left to be measured on
// first use. The same results; GraphDict_FreeFontWidths releases it.
int measureFontOnDemand(GraphDictFontRecord* record, double scale, const char* face, double height);

// The record's signed width at index (0 to widthCount - 1), measured now
// when it is read for the first time. A width that cannot be measured any
// more (the measurer was taken away) reads 0. Any thread may call it.
float recordWidthAt(GraphDictFontRecord& record, std::int32_t index);

}  // namespace graphdict::detail
