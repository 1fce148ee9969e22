#pragma once
// The change recorders of a tracked chart: every element operation and every
// committed feature edit of a chart in update-recording mode is written into
// its journal as update instructions (a 4-byte head of instruction, kind and
// body length, then the body in the update-file layout), which, taken as a
// held update, rebuild the edit on the chart's duplicate.

#include <cstdint>

namespace chart::updates {

// Installs the element and attribute recorders in chart/model's hook tables
// (process-wide; they write only for tracked charts in update-recording mode).
void installChangeRecorders();

}  // namespace chart::updates

// The default change recorder, installed as a tracked chart's edit callback:
// logs the feature's row in the element change log (kind 64) and, while the
// chart records updates, writes an object delete, insert or modify (a modify
// only when the edited feature differs from its pre-edit copy). Always 0.
int ch_RecordFeatureEdit(std::uint32_t operation, void* first, void* second);
