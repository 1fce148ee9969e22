#pragma once
// Feature copies between charts as the editor makes them, the hidden mark of
// dragged sources, and two small feature helpers.

#include <cstdint>

#include "chart/model/chart_types.h"

struct _chart_;
struct ChFeature;
struct ChFeatureTable;
struct DictHandle;

namespace editor {

// Copies count features of source (every live feature in row order when
// count is 0) with their geometry into destination, points unchanged:
// paper-chart features keep class and attributes, any other becomes a
// class-1659 placeholder of the paper-chart dictionary without attributes;
// an element shared by several features is copied once. newRows (when
// given) receives the destination row of each listed row. 0, 1 for a failed
// allocation or creation (or no paper-chart dictionary in destination), or
// the chart engine's code of the failed step; what was copied stays.
int CopyFeatures(const std::int32_t* rows, std::int32_t* newRows, _chart_* destination, _chart_* source,
                 std::int32_t count);
// The dictionary of a feature of the table.
DictHandle* FeatureDictionary(ChFeatureTable* table, const ChFeature* record);
// Whether the class's attribute lists hold the code.
bool ClassHasAttribute(std::uint16_t classCode, const DictHandle* dictionary, std::int16_t attributeCode);
// The feature's geometry detached and the element attached instead; the
// engine's result.
int ReplaceFeatureGeometry(ChFeature* feature, ChElementRef ref, _chart_* chart);
// The hidden mark 1675 of a feature: hiding adds 10 to its value (an absent
// mark counts 0) unless it is 10 or more; showing takes the 10 off again,
// exactly 10 removing the mark. The feature table's change counter stays as
// it was. 1 when the mark changed.
int SetFeatureHiddenMark(std::int32_t row, bool hide, _chart_* chart);

}  // namespace editor
