#pragma once
// Embedding a graphic library's styles into chart objects: a feature's
// presentation attribute (1655) names a symbol, line or area style of the
// chart's graphic library; embedding replaces the name by the style string
// of the library element, and colour names by "#rrggbb", so the chart keeps
// its look without the library.
//
// Style string of one element: each part begins with "#" and lists its
// properties, each followed by a blank (the last blank dropped):
//   f<face with '%' for blanks>:<height>  r<colour hex>  z<size ≠ 1>
//   o<angle>  b<begin offset>  e<end offset>  x<x offset>  y<y offset>
//   dx<v>:<v>...  dy<v>  p<dash>:<dash>...  s<char>:<char>...  ax<n>  ay<n>
//   t<n>  n<n>  l<n>  m<n>  w<width>  k{<linked element's string>}
// and "*" on the part that is the element's own identity when there are
// several parts; a string of several parts starts with a second "#".

#include <string>

#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_tree.h"

struct _chart_;

// The longest style text the work buffer holds; a longer style fails.
inline constexpr std::size_t kStyleWorkTextSize = 65535;

// Writes the element's style into output: true when the output begins with
// "#". A part naming a symbol runs that function ("<name>*3" with the
// chart's dataset handle, index + 1 and 0) on the chart's script host when a
// device context is given: a text result is appended, 0 skips the part, a
// failed run leaves the part out. A linked element leading back to one being
// written, or a style longer than the work text, fails the call (false, output
// empty).
bool WriteElementStyle(const DictNode* element, const GraphDict_t* library, std::string& output, void* deviceContext,
                       _chart_* chart, int index);
// Finds the element of that name in the section and writes it; false when
// the name is not there.
bool WriteNamedStyle(const char* name, const DictNode* section, const GraphDict_t* library, std::string& output,
                     void* deviceContext, _chart_* chart, int index);

// Embeds the chart's graphic library into every live feature (feature number
// 0) or into the feature of row number - 1. 1; 0 when there is nothing to
// embed with (no chart, feature table or graphic library). Symbol parts are
// written as the library has them: no device context is given to their scripts.
int EmbedGraphicLibrary(_chart_* chart, int featureNumber);
