#pragma once
// The one-byte drawing mark of a feature record, set when the draw list is
// built and read by the drawers: 1 draws the feature hollow.

#include <cstdint>

#include "chart/model/feature_row_writes.h"
#include "chart/model/feature_types.h"
#include "chart/model/feature_view.h"

namespace output {

inline constexpr std::uint8_t kFeatureMarkNone = 0;
inline constexpr std::uint8_t kFeatureMarkHollow = 1;

inline void SetFeatureMark(ChFeature* feature, std::uint8_t mark) {
  chart::model::FeatureRowWriter(feature).setDrawMark(mark);
}
inline bool IsFeatureHollow(const ChFeature* feature) {
  return feature && chart::model::FeatureRow(feature).drawMark() == kFeatureMarkHollow;
}

}  // namespace output
