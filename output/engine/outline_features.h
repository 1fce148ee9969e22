#pragma once
// The features the outline output writes: filled regions and explicit lines
// typed by the paper-chart dictionary, carrying their colour text, line
// description, number or priority and the note of the feature they came
// from; and the colour normalisation of plain coloured source features.

#include <cstdint>
#include <optional>
#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_tree.h"

namespace output {

struct OutlineFeatureValues {
  std::string colour;                    // 1656
  std::string description;               // 1655, line features only
  std::optional<std::int32_t> priority;  // 1653 when given
  std::string sourceNote;                // 148, "~" and the source feature number
};

// A region feature (an area geometry) or a line feature (a line geometry)
// in the chart; its row, or -1 when it cannot be created.
std::int32_t CreateOutlineFeature(_chart_* chart, DictHandle* dictionary, ChElementRef geometry,
                                  const OutlineFeatureValues& values);

// Rewrites the colour name (1656) of a plain coloured feature as the colour
// text of the format (see OutlineColourText), resolved in the graphic
// dictionary. A colour text starting with "#", no dictionary or a name it
// lacks change nothing; in the name form a region's text is written only
// when it differs. True when the attribute was written.
bool NormaliseOutlineColour(_chart_* chart, ChFeature* feature, const GraphDict_t* graphics, int format,
                            bool region);

}  // namespace output
