#pragma once
// New feature identifiers, clones of single features, and copies of features
// with their geometry from one chart into another whose projection may
// differ.

#include <cstdint>

#include "chart/model/feature_types.h"

struct ChFeatureEdit;

// Library option: when set (the default), a clone made with geometry keeps
// its own new identifier instead of taking the source's.
inline constexpr int kChOptionCloneKeepsNewId = 28;

// Makes every new identifier instead of the engine's rule when installed.
using ChIdHook = ChFeatureId* (*)(_chart_* chart, ChFeatureId* id, std::uint16_t classCode, DictHandle* dictionary);
// Installs the hook (null: none); returns the previous one.
ChIdHook ch_SetIdHook(ChIdHook hook);
// Fills id: agency of the chart's dataset parameters (0 without), FIDN the
// UTC time of day as hhmmss × 1000 + bits 16-23 of an engine-wide counter,
// FIDS its low 16 bits (the counter runs from 1 to 0xFFFFFE and again).
// The fourth word is left as it is. Returns id.
ChFeatureId* ch_NewFeatureId(_chart_* chart, ChFeatureId* id, std::uint16_t classCode, DictHandle* dictionary);

// A new feature of the row's class and dictionary with a new identifier and
// a copy of its attributes (no geometry, no links): its row, or -1.
std::int32_t ch_CloneFeature(_chart_* chart, std::int32_t row);
// The clone on the given geometry with the source's links; unless option 28
// is set it takes the source's identifier. Its row, or -1.
std::int32_t ch_CloneFeatureWithGeometry(_chart_* chart, std::int32_t row, const ChElementRef* ref);
// ch_DeleteFeature with its arguments the other way round.
int ch_DeleteFeatureRow(std::int32_t row, _chart_* chart);
// Sorts the values ascending and drops repeats in place; the new count.
std::int32_t ch_FeatureRowsUnique(std::int32_t count, std::uint32_t* values);
// Sets the geometry of an edit copy. With geometry present, mode > 0 and a
// reference to the same element: -1, nothing changed. Otherwise the present
// geometry goes; mode < 1 then stops (0 when there was geometry, else -1).
// The reference's kind bits are normalised (an edge gets 0x20 when its
// record is 3D), it is put in and the group byte set to the default; the
// result of putting it is returned.
int ch_EditSetGeometry(ChFeatureEdit* edit, int mode, const ChElementRef* ref);
// The loaded auxiliary dictionary of a dictionary (version negated; 13 gives
// -3), or the dictionary itself.
DictHandle* ch_AuxDictionary(DictHandle* dictionary);

// Copies the listed source rows (every live feature when count is 0) with
// their geometry and links into the target chart, converting points between
// the two projections. 0, or the first error (1 for memory, the element and
// feature creation codes; what was copied stays). ch_CopyFeatures writes the
// target row of each listed source row to targetRows (-1 when not copied).
int ch_CopyChart(_chart_* target, _chart_* source, std::int32_t count, const std::int32_t* rows);
int ch_CopyFeatures(_chart_* target, _chart_* source, std::int32_t count, const std::int32_t* rows,
                    std::int32_t* targetRows);

// How ch_CopyFeaturesAs makes the target features. With a kept dictionary
// (one of the target's), features of a dictionary of its version keep class
// and attributes in it, and any other feature becomes a placeholder of
// placeholderClass in it without attributes. With ringMarksChecked a closed
// ring is marked closed only while its flags pass ch_IsClosedRingFlags.
struct ChCopyRule {
  DictHandle* keptDictionary = nullptr;
  std::uint16_t placeholderClass = 0;
  bool ringMarksChecked = false;
};
// ch_CopyFeatures under the rule (a default rule copies as ch_CopyFeatures).
int ch_CopyFeaturesAs(_chart_* target, _chart_* source, std::int32_t count, const std::int32_t* rows,
                      std::int32_t* targetRows, const ChCopyRule& rule);

namespace chart::model {

// The identifier counter, for tests of its wrap; returns the previous value.
std::uint32_t setFeatureIdCounter(std::uint32_t value);

}  // namespace chart::model
