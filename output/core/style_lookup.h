#pragma once
// Finding the style that draws a paper-chart feature: by name in the
// graphic dictionary, as an inline description ("#..."), or, when the
// feature names none, by the acronym of its object class. And which parts of
// a style take the feature's own colour.

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "output/core/inline_description.h"
#include "presentation/graphdict/graph_dict.h"

namespace output {

enum class StyleSection { kSymbols, kLines, kRegions };

// The style of that name in the section; null when absent.
const DictNode* FindStyleByName(const char* name, StyleSection section, const GraphDict_t* dict);

// The style named by the acronym of the feature's object class in its own
// dictionary; null when the class or the style is unknown.
const DictNode* FindDefaultStyle(const ChFeatureTable* table, const ChFeature* feature, StyleSection section,
                                 const GraphDict_t* dict);

// The style a feature's name attribute asks for: an inline description
// (parsed into description), the named style, or the default style when the
// name is empty. Null when none exists.
const DictNode* ResolveStyle(const char* name, const ChFeatureTable* table, const ChFeature* feature,
                             StyleSection section, const GraphDict_t* dict, InlineDescription& description);

// Whether the feature colour replaces the colour of this part: for a style
// without alias every part, for a style with one only the part the alias
// names.
bool PartTakesFeatureColour(const DictNode* style, const DictNode* part, const GraphDict_t* dict);

// The extent of an area from the first element of its boundary list: the
// box of that edge or line; null for a bad area or an area without rings.
const ChExtent* GetFeatureGeomRecord(std::int32_t area, const _chart_* chart);

}  // namespace output
