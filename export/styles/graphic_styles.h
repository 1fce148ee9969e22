#pragma once
// Style embedding: the style names of a chart's presentation objects become
// self-contained style strings built from the graphic library, so that every
// object carries its drawing style as text (attribute 1655, beginning with
// "#"). A style string lists, per part of a library element, "#" and its
// drawing properties (font, colour, size, angle, offsets, steps, dashes,
// characters, alignments, flags, width and a linked element in "k{...}").

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "support/dictionary/dict_tree.h"

struct ConversionJob;

struct GraphDict_t;

// The library's sections an element is looked up in.
enum class StyleList { kSymbols, kLines, kAreas };

// The style string of an element into out; the result is the pattern index
// (0 when there is none; an element's 16-bit value may also be negative,
// which callers treat like -1), or -1 when nothing usable was built. Parts
// that name a symbol go to the rules-script hook (ConvRunScriptHook) of the job with the
// chart, the row and the drawing context; without a context or hook they add
// nothing.
int BuildStyleString(ConversionJob& job, const DictNode* element, const GraphDict_t* library, std::string& out,
                     std::uintptr_t dc, _chart_* chart, std::int32_t row);
// The same for an element found by name in a section; -1 when absent.
int BuildNamedStyle(ConversionJob& job, const char* name, StyleList list, const GraphDict_t* library, std::string& out,
                    std::uintptr_t dc, _chart_* chart, std::int32_t row);

// Embeds the styles of every object (rowFilter 0) or of the object of row
// rowFilter - 1 whose class takes styles (class entry marked with the key
// 0x89760929): colour names become "#rrggbb", style names style strings,
// with 17518 and 17538 from "$facclr=" and the pattern index. 1, or 0 when
// the text buffer cannot be taken from the chart heap.
int EmbedGraphicStyles(ConversionJob& job, const GraphDict_t* library, _chart_* chart, std::int32_t rowFilter);
